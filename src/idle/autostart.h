// Turning the idle watcher on and off for a user: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/toddle-idle.desktop, else ~/.config/autostart), which GNOME, KDE
// Plasma, Cinnamon, Xfce and LXQt start with each session (not MATE, whose own screen saver
// runs Toddle), and the watcher of this session started or stopped at once. The command line
// (toddle --autostart) and the settings window both use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace toddle::idle {

// What the watcher is told besides its delay, as the user gave it: kept in the entry, so that
// the next session's watcher behaves as this one's.
struct WatcherChoice {
  unsigned delaySeconds = 300;
  bool x11Only = false, waylandOnly = false;
  std::string display;  // empty: the session's own
};

// What turning on or off did: whether it worked, and what to tell the user (one line or a
// few, in words; on failure, why, and that the earlier setting is kept).
struct SwitchOutcome {
  bool ok = false;
  std::string said;
};

// This program's own file (an absolute path); empty when it cannot be read.
std::string ThisProgram();
// The watcher's program for the saver `saver`: beside it (the build, the tarball) or,
// installed, in libexec/toddle beside libexec/xscreensaver where the saver is.
std::string WatcherProgram(const std::string& saver);
// The watcher's command line: WatcherProgram's, the saver, the delay in seconds, the choice.
std::vector<std::string> WatcherCommand(const std::string& saver, const WatcherChoice& choice);

// The entry's text for a watcher run as `program` (an absolute path).
std::string AutostartEntry(const std::string& program, const WatcherChoice& choice);

// What the user's entry holds now: none when there is no entry (or it is not one of ours).
std::optional<WatcherChoice> ReadAutostart();

// Checks that a watcher can run in this session with `choice` (without touching a running
// one), then writes the entry and starts the session's watcher in place of any earlier one.
// `program` is the saver's own file (toddle), which the entry runs. On failure the entry and
// the watcher that were there are left as they were, and no new watcher is left running.
SwitchOutcome TurnOn(const std::string& program, const WatcherChoice& choice);
// Removes the entry and ends the session's watcher.
SwitchOutcome TurnOff(bool x11Only, const std::string& display);

// GNOME's own blank delay (org.gnome.desktop.session idle-delay) in seconds: none where the
// setting cannot be read (not GNOME), 0 when GNOME never blanks.
std::optional<unsigned> GnomeBlankSeconds();
// The advice for the user when GNOME blanks (and locks) at or before the saver's delay, which
// it would then never show; empty otherwise. On a terminal it names the commands that change
// either delay; in a window, the controls.
enum class AdviceFor { kTerminal, kWindow };
std::string GnomeBlankAdvice(unsigned delaySeconds, std::optional<unsigned> gnomeSeconds,
                             AdviceFor where = AdviceFor::kTerminal);

}  // namespace toddle::idle
