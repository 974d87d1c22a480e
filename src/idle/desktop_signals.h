// What the desktop says on the session bus that matters to the idle watcher: its own blank or
// lock taking over (the saver gives way to it), and, where no compositor does it for the
// watcher (X11 desktops), programs that hold idle off (a video playing).
#pragma once

#include <functional>

#include "idle/session_bus.h"

namespace toddle::idle {

class DesktopSignals {
 public:
  // `locked` hears the desktop's own screen saver or lock becoming active (true) or not.
  DesktopSignals(SessionBus& bus, std::function<void(bool)> locked);

  // Also follows the session's inhibitors: gnome-session's InhibitedActions (the idle flag,
  // 8; also served by Cinnamon's session) and the power manager's HasInhibit (Xfce).
  // `inhibited` hears each change of whether any holds idle off.
  void FollowInhibitors(std::function<void(bool)> inhibited);
  bool Inhibited() const { return sessionInhibits_ || powerInhibits_; }

 private:
  void ReadSessionInhibitors();
  void ReadPowerInhibitors();
  void Changed(bool before);

  SessionBus& bus_;
  std::function<void(bool)> locked_, inhibited_;
  bool sessionInhibits_ = false, powerInhibits_ = false;
};

}  // namespace toddle::idle
