// Turning the idle watcher on and off for a user: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/toddle-idle.desktop, else ~/.config/autostart), which GNOME, KDE
// Plasma, Cinnamon, Xfce and LXQt start with each session (not MATE, whose own screen saver
// runs Toddle), and the watcher of this session started or stopped at once. The command line
// (toddle --autostart) and the settings window both use it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "idle/saver_host.h"

namespace toddle::idle {

// What the watcher is told besides its delay, as the user gave it: kept in the entry, so that
// the next session's watcher behaves as this one's.
struct WatcherChoice {
  unsigned delaySeconds = 300;
  bool x11Only = false, waylandOnly = false;
  std::string display;  // empty: the session's own
  // The first input while the saver shows asks the desktop to lock the session.
  bool lock = false;
};

// How long a watcher may take to say whether it watches: one that does not say in that time
// counts as one that cannot.
constexpr unsigned kAnswerSeconds = 15;

// What turning on or off (or the check) came to. Each front end words it in its own sentences.
enum class SwitchResult {
  kOn,                 // the entry is written and this session's watcher runs
  kOff,                // the entry is gone and this session's watcher ended
  kCanWatch,           // (the check) a watcher can run here
  kOtherSaver,         // another screen saver shows Toddle here: `host` says which
  kNoIdleNotice,       // the session tells no client when the user is idle
  kNoDisplay,          // neither a Wayland session nor an X display can be reached
  kWatcherRuns,        // another watcher holds the session and did not give way
  kNoAnswer,           // the watcher said nothing in kAnswerSeconds
  kWatcherFailed,      // the watcher ended (or said something else) without watching
  kCannotRunWatcher,   // `watcherProgram` cannot be run
  kCannotWriteEntry,   // `entryPath` cannot be written: `error` says why
  kCannotRemoveEntry,  // `entryPath` cannot be removed: `error` says why
  kNoProgram,          // the saver's own file (toddle) is not known
  kNoHome,             // neither XDG_CONFIG_HOME, HOME nor the password database names a home
};

struct SwitchOutcome {
  SwitchResult result = SwitchResult::kWatcherFailed;
  // With kOtherSaver.
  SaverHost host = SaverHost::kToddle;
  // The choice asked for (turning on, the check); turning off, the entry's.
  WatcherChoice choice;
  // The entry's file (empty with kNoHome, kNoProgram, and the check).
  std::string entryPath;
  // The watcher's program, with kCannotRunWatcher.
  std::string watcherProgram;
  // errno, with kCannotWriteEntry and kCannotRemoveEntry.
  int error = 0;
  // GNOME's own blank delay (GnomeBlankSeconds), when turning on worked on GNOME.
  std::optional<unsigned> gnomeBlankSeconds;
  // On a failure: whether the entry and the watcher are as they were before.
  bool earlierKept = false;

  bool ok() const { return result == SwitchResult::kOn || result == SwitchResult::kOff || result == SwitchResult::kCanWatch; }
};

// This program's own file (an absolute path); empty when it cannot be read.
std::string ThisProgram();
// The watcher's program for the saver `saver`: beside it (the build, the tarball) or,
// installed, in Toddle's own folder of libexec (the build names it: TODDLE_OWN_FOLDER) beside
// the saver's (TODDLE_HACK_FOLDER, where the X11 daemon's settings look for hacks).
std::string WatcherProgram(const std::string& saver);
// The watcher's command line: WatcherProgram's, the saver, the delay in seconds, the choice.
std::vector<std::string> WatcherCommand(const std::string& saver, const WatcherChoice& choice);

// The entry's text for a watcher run as `program` (an absolute path).
std::string AutostartEntry(const std::string& program, const WatcherChoice& choice);

// The entry's file: $XDG_CONFIG_HOME/autostart/toddle-idle.desktop, else under the user's home
// (HOME, else the password database's); empty when no home is known.
std::string AutostartPath();

// What the user's entry holds now: none when there is no entry (or it is not one of ours).
std::optional<WatcherChoice> ReadAutostart();

// Whether a watcher can run in this session with `choice`, without touching a running one:
// kCanWatch, or why not. `program` is the saver's own file (toddle).
SwitchOutcome CheckWatcher(const std::string& program, const WatcherChoice& choice);

// Checks that a watcher can run in this session with `choice` (without touching a running
// one), then writes the entry and starts the session's watcher in place of any earlier one.
// `program` is the saver's own file (toddle), which the entry runs. On failure the entry and
// the watcher that were there are left as they were, and no new watcher is left running.
SwitchOutcome TurnOn(const std::string& program, const WatcherChoice& choice);
// Removes the entry and ends the session's watcher. When the entry cannot be removed, nothing
// is stopped.
SwitchOutcome TurnOff(bool x11Only, const std::string& display);

// The watchers that turning on starts (or starts again) run on as children of this process.
// A caller that lives on (the settings window) hears each one's id here and reaps it when it
// ends, so that none is left a zombie; TurnOff and TurnOn end them but never reap them. Called
// on the thread that turns on. The command line, which ends at once, needs none.
void OnWatcherStarted(std::function<void(pid_t)> started);

// GNOME's own blank delay (org.gnome.desktop.session idle-delay) in seconds: none where the
// setting cannot be read (not GNOME), 0 when GNOME never blanks. Asks GLib's gsettings
// command, a child reaped at once.
std::optional<unsigned> GnomeBlankSeconds();

}  // namespace toddle::idle
