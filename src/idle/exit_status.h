// How toddle-idle ends when it will not watch: its exit status says why, so that the program
// that started it (toddle --autostart, the settings window) learns it as data, whatever words
// the watcher prints for a person on a terminal.
#pragma once

namespace toddle::idle {

enum WatcherExit : int {
  kWatcherEnded = 0,        // it watched and was ended, or --check found it could watch
  kWatcherFailedExit = 1,   // anything else (no signals to watch, a bad command line)
  kNoDisplayExit = 3,       // neither a Wayland session nor an X display could be reached
  kNoIdleNoticeExit = 4,    // the session tells no client when the user is idle
  kMateSaverExit = 5,       // MATE's screen saver shows the hacks in this session
  kX11DaemonExit = 6,       // the X11 screen-saver daemon shows the hacks on this display
  kWatcherRunsExit = 7,     // another watcher holds this session
  kCannotRunExit = 127,     // the program could not be run at all (exec failed)
};

}  // namespace toddle::idle
