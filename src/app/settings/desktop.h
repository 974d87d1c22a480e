// What the settings window needs to know of the desktop it runs on, without the toolkit:
// whether a screen saver of the desktop's own runs Toddle (then its settings, not the switch,
// choose Toddle and its delay), the programs that open those settings, and where toddle lies
// beside the settings program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace toddle::settings {

// Who shows Toddle when the session is idle.
enum class SaverHost {
  Toddle,       // Toddle's own idle watcher, turned on by the window's switch
  MateSaver,    // MATE's screen saver (mate-screensaver), which runs Toddle as one of its hacks
  X11Daemon,    // the X11 screen-saver daemon (xscreensaver), the same
};

// `currentDesktops`: XDG_CURRENT_DESKTOP, a colon-separated list ("GNOME", "ubuntu:GNOME",
// "MATE"). `daemonRuns`: the X11 screen-saver daemon runs for this user on this display.
SaverHost HostOf(const std::string& currentDesktops, bool daemonRuns);

// The programs that open the host's own settings, the first one installed to be used; none
// for Toddle itself.
std::vector<std::string> HostSettingsPrograms(SaverHost host);

// Whether a process of this user's named `xscreensaver` runs on `display` (an empty display
// matches any), read from /proc.
bool DaemonRuns(const std::string& display);

// toddle's file, beside `settingsProgram` (the settings program's own file): in the same
// folder (the build, the tarball) or, installed, in libexec/xscreensaver beside
// libexec/toddle. `executable` says whether a path is a program that can be run. Empty when
// neither is.
std::string ToddleBeside(const std::string& settingsProgram, const std::function<bool(const std::string&)>& executable);

// The command of Show now: toddle covers every output by itself in a Wayland session, and on
// X11 with --fullscreen (every monitor, input grabbed) rather than in a window of its own.
std::vector<std::string> ShowNowCommand(const std::string& toddle, bool waylandSession);

}  // namespace toddle::settings
