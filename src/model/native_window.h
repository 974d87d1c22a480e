// The native window of one loaded form: made by the backend when the form loads and owned by
// the form until it unloads. The form speaks to it in the model's own terms; only the backend
// knows what stands behind it (a Windows window and its controls, a software window put on an
// X11 window or a Wayland surface, or one kept in memory).
#pragma once

#include <cstdint>

#include "model/geometry.h"

namespace toddle::model {

class Element;

class NativeWindow {
 public:
  NativeWindow() = default;
  // Destroys the native window, unless the window system has destroyed it already.
  virtual ~NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // The window system's number for this window, which the form shows as its handle; 0 where
  // the window system gives windows no numbers.
  virtual std::intptr_t Id() const { return 0; }
  virtual void Show() = 0;
  // The form's caption or geometry changed.
  virtual void FormChanged() = 0;
  // An element's geometry, visibility, picture or text changed; `before` is its old rectangle
  // on the form and whether it was showing then.
  virtual void ElementChanged(Element& element, const RectF& before, bool wasShowing) = 0;
  // The changes of one event (or one change made outside any event) are complete: what they
  // touched reaches the screen as one update.
  virtual void ChangesDone() {}
  // Asks the application to close once the event being handled is over: every form unloads
  // and the process ends.
  virtual void CloseApplication() = 0;
};

}  // namespace toddle::model
