// The watcher's lock file.
#include "idle/single_instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toddle::idle {
namespace {

// A folder this user owns and nobody else may write into (a link is not followed).
bool Private(const std::string& folder) {
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// `folder`, made private when it is missing; empty when it is not (or cannot be) private.
std::string MadePrivate(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return Private(folder) ? folder : std::string();
}

// The process of this user that holds a record lock on the open file `fd`: the kernel names
// it itself (F_GETLK), whatever device numbers the file system shows (btrfs gives a subvolume's
// to fstat and its own to /proc/locks), and a process that took the lock and died cannot leave
// it behind. 0 when none does (or the holder is this very process, whose own locks never
// conflict with it).
pid_t RecordLockHolder(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_pid <= 0) return 0;
  struct stat process {};
  const std::string proc = "/proc/" + std::to_string(probe.l_pid);
  return stat(proc.c_str(), &process) == 0 && process.st_uid == getuid() ? probe.l_pid : 0;
}

}  // namespace

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && Private(runtime)) return runtime;
  const char* temporary = std::getenv("TMPDIR");
  const std::string shared = temporary && *temporary == '/' ? temporary : "/tmp";
  std::string folder = MadePrivate(shared + "/toddle-" + std::to_string(getuid()));
  if (!folder.empty()) return folder;
  // Someone else made that name first: the user's own cache folder, which nobody else can.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (cache && *cache == '/') {
    base = cache;
  } else if (home && *home == '/') {
    base = std::string(home) + "/.cache";
    mkdir(base.c_str(), 0700);
  } else {
    return {};
  }
  return MadePrivate(base + "/toddle");
}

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
    return std::string("wayland-") + (socket && *socket ? socket : "wayland-0");
  }
  const char* named = std::getenv("DISPLAY");
  const std::string given = display.empty() ? std::string(named ? named : "") : display;
  // xcb's own reading of the name, as the connection makes it: "unix:0", ":0" and ":0.0" are
  // one display.
  char* host = nullptr;
  int number = 0, screen = 0;
  if (given.empty() || !xcb_parse_display(given.c_str(), &host, &number, &screen)) return "x11-" + given;
  std::string name = host ? host : "";
  std::free(host);
  if (name == "unix") name.clear();
  return "x11-" + name + ":" + std::to_string(number);
}

bool WatchesWayland(bool x11Only) {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (x11Only || !socket || !*socket) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_display_disconnect(display);
  return true;
}

SessionLock::SessionLock(const std::string& session) {
  const std::string folder = LockFolder();
  if (!folder.empty()) path_ = folder + "/toddle-idle-" + FileNameOf(session) + ".lock";
}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);
}

bool SessionLock::Take() {
  if (path_.empty()) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_uid == getuid() && S_ISREG(st.st_mode)) break;
    // Not this user's plain file (root's, left by a command run as root): in a folder only this
    // user writes to, it is stale, and goes.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (attempt == 0 && unlink(path_.c_str()) != 0) return false;
  }
  if (fd_ < 0) return false;
  // A record lock over the whole file. The process keeps it while it keeps this descriptor: it
  // would lose it on closing any descriptor of the file, so it opens the file nowhere else, and
  // it is not inherited by the children it forks.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd_, F_SETLK, &whole) != 0) {
    close(fd_);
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
  if (path_.empty()) return 0;
  if (fd_ >= 0) return getpid();
  const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool ours = fstat(fd, &st) == 0 && st.st_uid == getuid() && S_ISREG(st.st_mode);
  const pid_t holder = ours ? RecordLockHolder(fd) : 0;
  close(fd);
  return holder;
}

}  // namespace toddle::idle
