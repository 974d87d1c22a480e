// The watcher's lock file.
#include "idle/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toddle::idle {
namespace {

// XDG_RUNTIME_DIR when it is set and is the user's own folder; else /tmp, where the file's
// name carries the user id.
std::string LockFolder(std::string& prefix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && *runtime == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
    prefix = "toddle-idle-";
    return runtime;
  }
  prefix = "toddle-idle-" + std::to_string(getuid()) + "-";
  return "/tmp";
}

}  // namespace

std::string FileNameOf(const std::string& session) {
  std::string name = session.empty() ? "default" : session;
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (name.size() > 100) name.resize(100);
  return name;
}

std::string SessionName(bool wayland, const std::string& display) {
  if (wayland) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    return std::string("wayland-") + (socket ? socket : "");
  }
  const char* named = std::getenv("DISPLAY");
  return "x11-" + (display.empty() ? std::string(named ? named : "") : display);
}

SessionLock::SessionLock(const std::string& session) {
  std::string prefix;
  const std::string folder = LockFolder(prefix);
  path_ = folder + "/" + prefix + FileNameOf(session) + ".lock";
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);
}

bool SessionLock::Take() {
  // Never through a link another user left in a shared folder, and only a file of this user's.
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode) ||
      flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd_, 0) == 0) {
    ssize_t written = pwrite(fd_, pid.data(), pid.size(), 0);
    (void)written;
  }
  return true;
}

pid_t SessionLock::Holder() const {
  const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  pid_t holder = 0;
  // Held: the id written in it is the holder's. Free: nobody's.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0) holder = static_cast<pid_t>(std::strtol(text, nullptr, 10));
  }
  close(fd);
  return holder > 0 ? holder : 0;
}

}  // namespace toddle::idle
