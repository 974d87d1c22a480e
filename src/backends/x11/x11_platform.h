// The element model on X11, for the Linux hack: the software platform's one window is a window
// on the display (the hack's own, one its caller names, or the virtual root). This file only
// decodes the connection's events into the software platform's inputs and presents through a
// window image; input counts only in the hack's own window, as on Windows, and the pointer is
// hidden only there. Where the server tells of its screens' power (the DPMS extension, from
// version 1.2), the forms' timers wait while the screens are off. The loop is
// backends/software/event_loop.h.
#pragma once

#include "backends/x11/xlib.h"

#include <memory>

#include "backends/software/event_loop.h"
#include "backends/software/software_platform.h"
#include "backends/x11/monitor_covers.h"

namespace toddle::x11 {

// The window the hack draws in.
struct Target {
  Window window = None;
  // The hack's own window: shown by the hack, input to it goes to the form, and the pointer
  // is hidden in it. Input to other programs' windows is theirs to handle.
  bool owned = false;
  // The hack's own window covering the primary monitor (CreateCovers): the platform covers the
  // others too and follows the monitors as they change (MonitorCovers). Once shown it takes the
  // keyboard and the pointer (no window manager gives focus to an override-redirect window),
  // so that a key, a click or a movement anywhere reaches the saver. While another client holds
  // them (an open menu, a drag) it has the input focus, so that no key goes to the window the
  // user left, and asks again every kGrabRetryMs until both are its own; after kGrabPatienceMs
  // without them it ends (status 1, one line on standard error): a saver that input cannot
  // reach would hide the screen with no way to end it.
  bool grab = false;
};

constexpr long long kGrabRetryMs = 100;
constexpr long long kGrabPatienceMs = 5000;

// Whether the screens show anything at a DPMS power level (`level`: DPMSModeOn and the rest)
// with DPMS `enabled` or not: only on (standby, suspend and off are dark), or with DPMS off.
bool ScreensLit(int level, bool enabled);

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
  void BackendDue() override;
  void UserReturned() override;

 private:
  void Decode(XEvent& e);
  // Listens to the screens' power where the server tells of it, and reads it now.
  void WatchPower();
  void ReadPower();
  // Asks for whichever of the keyboard and the pointer is not the saver's yet.
  void Grab();
  void TakeFocus();
  void GiveFocusBack();
  void ScheduleChecks();

  Display* display_;
  Target target_;
  Atom protocols_, deleteWindow_;
  Cursor invisible_ = None;
  bool pointerHidden_ = false;
  std::unique_ptr<MonitorCovers> covers_;
  bool monitorsChanged_ = false;  // the server said so: they are read again after these events
  int dpmsOpcode_ = 0;  // the DPMS extension's, while its events are selected
  // The grabs, while the covers show.
  bool shown_ = false, keyboard_ = false, pointer_ = false;
  // Held and the user came back: the grabs were let go for the desktop's locker, and are not
  // asked for again.
  bool letGo_ = false;
  long long grabsAskedSince_ = 0;
  // The focus before the saver took it (to hold keys while another client has the keyboard).
  bool focusTaken_ = false;
  Window focusBefore_ = None;
  int revertBefore_ = RevertToPointerRoot;
};

}  // namespace toddle::x11
