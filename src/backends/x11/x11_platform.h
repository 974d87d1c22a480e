// The element model on X11, for the Linux hack: the software platform's one window is a window
// on the display (the hack's own, one its caller names, or the virtual root). This file only
// decodes the connection's events into the software platform's inputs and presents through a
// window image; input counts only in the hack's own window, as on Windows, and the pointer is
// hidden only there. The loop is backends/software/event_loop.h.
#pragma once

#include "backends/x11/xlib.h"

#include <memory>

#include "backends/software/event_loop.h"
#include "backends/software/software_platform.h"

namespace toddle::x11 {

// The window the hack draws in.
struct Target {
  Window window = None;
  // The hack's own window: shown by the hack, input to it goes to the form, and the pointer
  // is hidden in it. Input to other programs' windows is theirs to handle.
  bool owned = false;
  // The hack's own window covering a monitor, with the others covered too: once shown it takes
  // the keyboard and the pointer (no window manager gives focus to an override-redirect
  // window), so that a key, a click or a movement anywhere reaches the saver.
  bool grab = false;
};

class X11Platform final : public software::SoftwarePlatform, public software::EventSource {
 public:
  // `display` stays open while the platform lives; `signals` end the loop.
  X11Platform(Display* display, Target target, software::EndingSignals& signals);
  ~X11Platform() override;

  std::intptr_t WindowId() const override { return static_cast<std::intptr_t>(target_.window); }
  void ShowWindow() override;

  // The connection as the loop's event source.
  int Fd() const override { return ConnectionNumber(display_); }
  bool Flush() override;
  bool PrepareToWait() override { return XEventsQueued(display_, QueuedAlready) == 0; }
  void Dispatch(bool readable) override;

 protected:
  void ShowPointer(bool show) override;

 private:
  void Decode(const XEvent& e);

  Display* display_;
  Target target_;
  Atom protocols_, deleteWindow_;
  Cursor invisible_ = None;
};

}  // namespace toddle::x11
