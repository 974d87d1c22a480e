// What the desktop says on the session bus that matters to the idle watcher: its own blank or
// lock taking over (the saver gives way to it), and, where no compositor does it for the
// watcher (X11 desktops), programs that hold idle off (a video playing). Each state is read
// when its service is there (at start, and when it comes) and is cleared when it goes.
#pragma once

#include <functional>
#include <vector>

#include "idle/session_bus.h"

namespace toddle::idle {

class DesktopSignals {
 public:
  // `locked` hears each change of whether the desktop's own screen saver or lock is up.
  DesktopSignals(SessionBus& bus, std::function<void(bool)> locked);
  DesktopSignals(const DesktopSignals&) = delete;
  DesktopSignals& operator=(const DesktopSignals&) = delete;
  bool Locked() const { return lockActive_[0] || lockActive_[1]; }
  // Asks each of the desktop's locks that is on the bus to lock now (sent, not waited for);
  // false when none is there.
  bool Lock();

  // Also follows the session's inhibitors: gnome-session's InhibitedActions (the idle flag,
  // 8; also served by Cinnamon's session) and the power manager's HasInhibit (Xfce).
  // `inhibited` hears each change of whether any holds idle off.
  void FollowInhibitors(std::function<void(bool)> inhibited);
  bool Inhibited() const { return sessionInhibits_ || powerInhibits_; }

 private:
  void ReadLock(int which);
  void ReadSessionInhibitors();
  void ReadPowerInhibitors();
  void LockChanged(bool before);
  void InhibitorsChanged(bool before);

  SessionBus& bus_;
  std::function<void(bool)> locked_, inhibited_;
  bool lockActive_[2] = {false, false};
  bool sessionInhibits_ = false, powerInhibits_ = false;
  // Last, so that they go first.
  std::vector<BusHook> hooks_;
};

}  // namespace toddle::idle
