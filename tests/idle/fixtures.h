// What the idle watcher's tests share: a folder of the test's own, environment variables put
// back after it, and a process that holds a session's lock as a running watcher does.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "idle/single_instance.h"

namespace toddle::idle {

// A folder of the test's own, gone with it.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/toddle-idle-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Sets environment variables for a test and puts them back after it.
class Environment {
 public:
  void Set(const char* name, const char* value) {
    const char* was = std::getenv(name);
    saved_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A child process that takes a session's lock, as a watcher does, and waits to be signalled.
// Killed and reaped with the object, if nothing ended it before.
class StandInWatcher {
 public:
  explicit StandInWatcher(const std::string& session) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      SessionLock lock(session);
      const char taken = lock.Take() ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char taken = 0;
    taken_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  ~StandInWatcher() {
    if (Runs()) kill(pid_, SIGKILL);
    if (!reaped_ && pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  bool Taken() const { return taken_; }
  pid_t Pid() const { return pid_; }
  // Whether it still runs. One that has ended is reaped here, unless whoever ended it did.
  bool Runs() {
    if (reaped_ || pid_ <= 0) return false;
    const pid_t r = waitpid(pid_, nullptr, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return !reaped_;
  }

 private:
  pid_t pid_ = -1;
  bool taken_ = false, reaped_ = false;
};

}  // namespace toddle::idle
