// The display sessions the idle watcher lives in, and how each tells it that the user has been
// idle: a Wayland compositor (ext_idle_notifier_v1, else org_kde_kwin_idle), an X server (the
// SYNC extension's IDLETIME counter with alarms), and GNOME's idle monitor on the session bus.
// Each is event driven: nothing here wakes the process while the user is away or at work,
// until the delay has passed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "idle/session_bus.h"

namespace toddle::idle {


// The connection to the session's display: the watcher waits on its descriptor, and the
// session has ended when it goes.
class DisplaySession {
 public:
  virtual ~DisplaySession() = default;
  virtual int Fd() const = 0;
  // Before the wait: sends what is buffered.
  virtual void PrepareToWait() = 0;
  // After the wait: reads (when `readable`) and handles what came. False once the connection
  // has gone (the session ended, or the server broke it).
  virtual bool Dispatch(bool readable) = 0;
  // Starts the display's own idle notice: `idle` is called once each time the user has been
  // idle for `ms` (again only after input). False when the display has none; `name` is set to
  // what it uses.
  virtual bool WatchIdle(unsigned ms, std::function<void()> idle, std::string& name) = 0;
  // Called when something that held idle off has let go: idle counts from now. (Compositors
  // do this themselves; on X11 the watcher holds idle off itself.)
  virtual void CountFromNow() {}
};

// The Wayland session of WAYLAND_DISPLAY; none when it cannot be reached.
std::unique_ptr<DisplaySession> ConnectWayland();

// The X display (`name`, or DISPLAY when empty); none when it cannot be opened.
std::unique_ptr<DisplaySession> OpenX11(const std::string& name);
// Whether an X11 screen-saver daemon that runs hacks already watches this display (it marks
// one of its windows with its version). `session` is what OpenX11 made.
bool X11SaverDaemonRuns(DisplaySession& session);

// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) on the session bus: `idle` is called
// once each time the user has been idle for `ms`; the shell holds it off itself while a
// program inhibits idle. It follows the shell: a watch is added whenever the monitor appears
// (the shell started after the watcher, or again, as it can on X11), and none is held while
// it is gone.
class MutterIdle {
 public:
  MutterIdle(SessionBus& bus, unsigned ms, std::function<void()> idle);
  MutterIdle(const MutterIdle&) = delete;
  MutterIdle& operator=(const MutterIdle&) = delete;
  // Whether the shell's monitor watches for the watcher now.
  bool Watching() const { return watch_ != 0; }
  static constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";

 private:
  void AddWatch();

  SessionBus& bus_;
  unsigned ms_;
  std::function<void()> idle_;
  unsigned watch_ = 0;
  // Last, so that they go first: nothing of the bus calls this object once it is gone.
  BusHook fired_, owner_;
};

}  // namespace toddle::idle
