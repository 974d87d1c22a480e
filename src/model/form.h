// A form (window): an object that outlives its native window. Loading builds the elements
// from the stored layout and has the backend make the native window, which the form owns;
// unloading destroys both, while the object and its variables stay valid. Handlers are the
// virtual On* members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/element.h"
#include "model/events.h"
#include "model/layout.h"
#include "model/native_window.h"

namespace toddle::model {

class Form {
 public:
  explicit Form(FormSpec spec);
  // A form destroyed while loaded takes its native window with it (its Unload handler cannot
  // run any more: the program unloads its forms before it destroys them).
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const FormSpec& Spec() const { return spec_; }
  const std::string& Name() const { return spec_.name; }

  void Load();    // no-op when loaded
  void Show();    // loads first when needed; not modal, returns at once
  void Unload();  // no-op when not loaded
  bool IsLoaded() const { return loaded_; }
  bool IsShown() const { return shown_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  float Left() const { return bounds_.left; }
  float Top() const { return bounds_.top; }
  float Width() const { return bounds_.width; }
  float Height() const { return bounds_.height; }
  const RectF& Bounds() const { return bounds_; }
  void SetLeft(float v);
  void SetTop(float v);
  void SetWidth(float v);
  void SetHeight(float v);

  // The native window's number as a 32-bit value; 0 while not loaded or where the window
  // system numbers no windows.
  std::int32_t hWnd() const { return window_ ? static_cast<std::int32_t>(window_->Id()) : 0; }
  const PicturePtr& Icon() const { return icon_; }

  std::size_t ElementCount() const { return elements_.size(); }
  Element& At(int index) { return *elements_.at(static_cast<std::size_t>(index)); }
  const Element& At(int index) const { return *elements_.at(static_cast<std::size_t>(index)); }
  Element* Find(const std::string& name);

  // Makes the loaded window a child of the host's pane that the request names, covering it from
  // its corner. False when that pane is gone or the host has none; the window system may have
  // unloaded this form meanwhile.
  bool EmbedIn(std::int32_t pane);
  // Asks the application to close once the current event is over: every form unloads and
  // the process ends.
  void CloseApplication();

  // Events, raised by the backend (or by tests on the headless model).
  void RaiseClick();
  void RaiseKeyDown(const KeyEvent& e);
  void RaiseMouseMove(const MouseEvent& e);
  void RaiseTimer(int elementIndex);
  void RaiseElementClick(int elementIndex);
  void RaiseResize(const ResizeEvent& e);

  // The form's timers that run: their element and interval, in stored order.
  struct TimerSlot {
    int element;
    int intervalMs;
  };
  std::vector<TimerSlot> Timers() const;

  // Every form loaded right now, in load order.
  static const std::vector<Form*>& LoadedForms();
  static void UnloadAll();

 protected:
  virtual void OnLoad() {}
  virtual void OnUnload(bool& /*cancel*/) {}
  virtual void OnClick() {}
  virtual void OnKeyDown(const KeyEvent&) {}
  virtual void OnMouseMove(const MouseEvent&) {}
  virtual void OnTimer(Element& /*timer*/) {}
  virtual void OnElementClick(Element& /*element*/) {}
  virtual void OnResize(const ResizeEvent&) {}

 private:
  friend class Element;
  void ElementChanged(Element& e, const RectF& before, bool wasShowing);
  void WindowChanged();
  // Back to the stored layout and off the loaded list; the native window goes first.
  void Discard();
  // Raising an event: the element changes its handler makes reach the native window as one
  // update when the outermost handler returns.
  class EventScope;

  const FormSpec spec_;
  std::vector<std::unique_ptr<Element>> elements_;
  std::unique_ptr<NativeWindow> window_;
  std::string caption_;
  RectF bounds_;
  PicturePtr icon_;
  bool loaded_ = false;
  bool shown_ = false;
  bool unloading_ = false;
  int eventDepth_ = 0;
};

}  // namespace toddle::model
