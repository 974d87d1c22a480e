// logind (org.freedesktop.login1) on the system bus, as the idle watcher follows it: whether
// this session is the one in front of its seat (Active), whether its lock is up (LockedHint),
// the machine going to sleep and waking (PrepareForSleep), the session's lock asked for
// (Session.Lock, which the desktop's locker answers), and a delay inhibitor on sleep, held
// only while the saver shows so that it can go (and the session lock) before the machine
// sleeps. Signals are taken only from logind's owner, through match rules the bus daemon
// filters by sender, path and first argument.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idle/session_bus.h"

namespace toddle::idle {

class Logind {
 public:
  struct Listener {
    std::function<void(bool active)> active;      // this session came to the front, or went
    std::function<void(bool locked)> locked;      // its lock came up, or went
    std::function<void(bool sleeping)> sleeping;  // the machine is about to sleep, or woke
  };
  // This session in logind (XDG_SESSION_ID, else the session of this process); none when
  // logind or the session cannot be found. `system` must outlive it.
  static std::unique_ptr<Logind> Connect(SessionBus& system, Listener listener);
  ~Logind();
  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  const std::string& SessionPath() const { return session_; }
  bool Active() const { return active_; }
  bool Locked() const { return locked_; }

  // Asks logind to lock the session (sent, not waited for).
  void Lock();
  // Takes a delay inhibitor on sleep (asked, not waited for), until ReleaseSleep.
  void HoldSleep();
  void ReleaseSleep();
  // Whether the inhibitor is held now (logind answered with it and it was not let go).
  bool HoldsSleep() const { return inhibitor_ >= 0; }

  static constexpr const char* kName = "org.freedesktop.login1";

 private:
  Logind(SessionBus& system, std::string session, Listener listener);
  void ReadSession(bool tell);
  static int Inhibited(sd_bus_message* m, void* data, sd_bus_error*);

  SessionBus& bus_;
  std::string session_;
  Listener listener_;
  bool active_ = true, locked_ = false;
  bool holdWanted_ = false;
  int inhibitor_ = -1;
  sd_bus_slot* inhibiting_ = nullptr;  // the Inhibit call not answered yet
  // Last, so that they go first.
  std::vector<BusHook> hooks_;
};

}  // namespace toddle::idle
