// The watcher's lock file.
#include "idle/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

// The process of this user that holds a flock on the file `dev`/`ino`, from /proc/locks:
// the kernel's own record, which a process that took the lock and died cannot leave behind.
pid_t FlockHolder(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned long major = 0, minor = 0, inode = 0;
    if (std::sscanf(where.c_str(), "%lx:%lx:%lu", &major, &minor, &inode) != 3) continue;
    if (major != ::major(dev) || minor != ::minor(dev) || inode != ino || pid <= 0) continue;
    struct stat process {};
    const std::string proc = "/proc/" + std::to_string(pid);
    if (stat(proc.c_str(), &process) == 0 && process.st_uid == getuid()) return static_cast<pid_t>(pid);
  }
  return 0;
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
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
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
  close(fd);
  return ours ? FlockHolder(st.st_dev, st.st_ino) : 0;
}

}  // namespace toddle::idle
