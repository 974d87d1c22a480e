// The native window of one loaded form: made by the backend when the form loads and owned by
// the form until it unloads. The form speaks to it in the model's own terms; only the backend
// knows what stands behind it (an HWND and its controls, a row of the headless window table).
#pragma once

#include <cstdint>

#include "host/geometry.h"

namespace toddle::host {

class Element;

class NativeWindow {
 public:
  NativeWindow() = default;
  // Destroys the native window, unless the window system has destroyed it already.
  virtual ~NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // The native handle as a 32-bit value: the form's hWnd.
  virtual std::int32_t Handle() const = 0;
  virtual void Show() = 0;
  // The form's caption or geometry changed.
  virtual void FormChanged() = 0;
  // An element's geometry, visibility, picture or text changed; `before` is its old rectangle
  // on the form and whether it was showing then.
  virtual void ElementChanged(Element& element, const RectF& before, bool wasShowing) = 0;
  // The changes of one event (or one change made outside any event) are complete: what they
  // touched reaches the screen as one update.
  virtual void ChangesDone() {}
  // Makes the window a child of `hostWindow`, a window of another program named by the
  // request (the preview pane); position 0, 0 then counts from that window's corner. True when
  // the host window still exists afterwards. The window system may unload the form while this
  // runs (the host window went at that moment): callers look at the form, never at this object,
  // when it returns.
  virtual bool EmbedIn(std::int32_t hostWindow) = 0;
  // Asks the application to close once the event being handled is over: every form unloads
  // and the process ends.
  virtual void CloseApplication() = 0;
};

}  // namespace toddle::host
