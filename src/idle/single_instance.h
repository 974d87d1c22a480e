// One idle watcher per session: a lock file named after the session's display, in a folder
// only this user can write to, held (a record lock, fcntl) for as long as the watcher runs. The
// lock goes with the process, however it ends; who holds it the kernel says (F_GETLK), never
// what a file says. A process holds one SessionLock per session at most: record locks are the
// process's, so a second object for the same file would neither be refused nor keep the first's
// lock when it closes.
#pragma once

#include <sys/types.h>

#include <string>

namespace toddle::idle {

class SessionLock {
 public:
  // The lock's file for a session named `session` (SessionName's).
  explicit SessionLock(const std::string& session);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Takes it (and writes this process's id in it, for people); false when another process
  // holds it, or no private folder could be had.
  bool Take();
  // The process of this user that holds it now; 0 when none does.
  pid_t Holder() const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The folder of the user's locks: XDG_RUNTIME_DIR when it is this user's own and private;
// else toddle-UID in TMPDIR (or /tmp), made private; else toddle in the user's cache folder. A folder of
// another user's, or one others may write to, is never used. Empty when none can be had.
std::string LockFolder();

// A session's name as a file name: what is not a letter, digit, dot, dash or underscore
// becomes an underscore (WAYLAND_DISPLAY may be a path).
std::string FileNameOf(const std::string& session);

// The session a watcher watches: "wayland-SOCKET", or "x11-HOST:N" for the X display
// (`display`, else DISPLAY) without its screen, so that ":0" and ":0.0" are one session.
std::string SessionName(bool wayland, const std::string& display);

// Whether the watcher would watch the Wayland session: the same test it makes, a connection
// to WAYLAND_DISPLAY's compositor (never when only X11 is asked for).
bool WatchesWayland(bool x11Only);

}  // namespace toddle::idle
