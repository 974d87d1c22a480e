// One idle watcher per session: a lock file in the user's runtime folder, named after the
// session's display and held (flock) for as long as the watcher runs, with its process id in
// it. The lock goes with the process, however it ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace toddle::idle {

class SessionLock {
 public:
  // The lock's file for a session named `session` (a Wayland socket's name or an X display).
  explicit SessionLock(const std::string& session);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Takes it and writes this process's id; false when another process holds it (or the file
  // cannot be made).
  bool Take();
  // The process that holds it now; 0 when none does.
  pid_t Holder() const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// A session's name as a file name: what is not a letter, digit, dot, dash or underscore
// becomes an underscore (WAYLAND_DISPLAY may be a path).
std::string FileNameOf(const std::string& session);

// The session the watcher would watch with these choices: "wayland-NAME" or "x11-NAME".
std::string SessionName(bool wayland, const std::string& display);

}  // namespace toddle::idle
