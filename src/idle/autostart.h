// Turning the idle watcher on and off for a user: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/toddle-idle.desktop, else ~/.config/autostart), which GNOME, KDE
// Plasma, Cinnamon, Xfce and LXQt start with each session (not MATE, whose own screen saver
// runs Toddle), and the watcher of this session started or stopped at once.
#pragma once

#include <string>

namespace toddle::idle {

// The entry's text for a watcher of `delaySeconds`, run as `program` (an absolute path).
std::string AutostartEntry(const std::string& program, unsigned delaySeconds);

// Writes the entry and starts the session's watcher (after ending one that runs with another
// delay). Prints what it did; status 0, or 1 with one line when the watcher cannot run here
// (then no entry is left).
int TurnOn(unsigned delaySeconds, bool x11Only, const std::string& display);
// Removes the entry and ends the session's watcher. Status 0.
int TurnOff(bool x11Only, const std::string& display);

}  // namespace toddle::idle
