// The idle watcher (toddle --idle DELAY): stays in the session, and once the user has been idle
// for the delay shows the saver, as a child process (toddle itself), until input ends it;
// then waits for the next idle period. It never shows it while the desktop holds idle off or
// its own lock is up, while the machine goes to sleep or while the session is not the one in
// front of its seat (logind), and ends the saver when any of these comes. With `lock`, the
// user's return asks the desktop to lock, and the saver stays until the lock is up (at most
// kLockWaitMs). One watcher per session.
#pragma once

#include <string>
#include <vector>

namespace toddle::idle {

struct WatchSettings {
  // The saver's program (toddle), run with SaverArguments.
  std::string saver;
  unsigned delaySeconds = 300;
  // Which display system: the Wayland session when WAYLAND_DISPLAY is set (unless x11Only),
  // else the X display (`display`, or DISPLAY).
  bool waylandOnly = false, x11Only = false;
  std::string display;
  // Only checks that it could watch here (display, idle notice, no daemon of its own) and says
  // so, status 0; touches no watcher that runs.
  bool checkOnly = false;
  // The first input while the saver shows asks the desktop to lock the session (logind's
  // Session.Lock, and the desktop's own lock on the session bus where there is one); the saver
  // goes once the lock is up.
  bool lock = false;
};

// How long the saver waits for the desktop's lock after the user came back, at most.
constexpr int kLockWaitMs = 3000;

// Runs the watcher until SIGTERM, SIGINT, SIGHUP or the session's end (status 0). One line on
// standard error and a status that says why (idle/exit_status.h) when there is no display, the
// session offers no idle notice, another screen saver shows the hacks there, or another
// watcher runs in the session.
int Watch(const WatchSettings& settings);

// The command line of the saver the watcher starts for these settings (after the program).
std::vector<std::string> SaverArguments(const WatchSettings& settings, bool wayland);

}  // namespace toddle::idle
