// The hack's command line, by the X11 screen-saver daemon's conventions for hacks: --root
// draws on the virtual root, --window-id ID in a given window (the settings tool's preview
// adds it after --root, so it wins), neither opens a window of its own. Options take one
// dash or two.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "idle/autostart.h"
#include "idle/delay.h"

namespace toddle::hack {

using idle::FormatDelay;
using idle::kMaxIdleSeconds;
using idle::ParseDelay;

struct Options {
  enum class Where { OwnWindow, VirtualRoot, Window };
  Where where = Where::OwnWindow;
  // Which display system: chosen when it starts (see ChooseBackends), or forced.
  enum class Backend { Auto, X11, Wayland };
  Backend backend = Backend::Auto;
  unsigned long window = 0;  // with Where::Window
  std::string display;       // empty: $DISPLAY
  // On X11, in a window of its own: cover every monitor instead (as on Wayland), with input
  // grabbed so that it reaches the saver wherever the pointer is.
  bool fullscreen = false;
  // --idle: stay in the session and show the saver after this many seconds of idle.
  std::optional<unsigned> idleSeconds;
  // --autostart DELAY: turn the idle watcher on for this user's sessions (seconds); with
  // --autostart off, autostartOff instead.
  std::optional<unsigned> autostartSeconds;
  bool autostartOff = false;
  // --lock, with --idle or --autostart DELAY: the first input while the saver shows asks the
  // desktop to lock the session.
  bool lock = false;
  // --hold (internal: the idle watcher's, with --lock): the first input does not end the saver
  // but is told on standard output, and the saver stays until a signal ends it.
  bool hold = false;
  // --settings: open the settings window (toddle-settings) instead.
  bool settings = false;
  bool help = false;
};

// The arguments after the program's name. None, with `error` saying why, when they are wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// A window id as the daemon writes it: decimal, or hexadecimal after 0x; none for anything
// else, for 0 and for values past 32 bits.
std::optional<unsigned long> ParseWindowId(const std::string& text);

// The display systems to try, in order. --root, --window-id or a window the X11 daemon
// names (`daemonWindow`: XSCREENSAVER_WINDOW is set) mean the X11 daemon runs the hack; else a
// Wayland session (`waylandSession`: WAYLAND_DISPLAY is set) is tried first and X11 after it,
// so that a session with only one of them still runs; else X11. A forced backend is the only
// one tried.
std::vector<Options::Backend> ChooseBackends(const Options& options, bool daemonWindow, bool waylandSession);

// What turning the watcher on or off (toddle --autostart) came to, in the command line's
// words: a line or a few, each beginning "toddle: ". On failure, why, and whether the earlier
// setting is kept; turned on where GNOME blanks first, GnomeBlankAdvice's lines after it.
std::string SwitchWords(const idle::SwitchOutcome& outcome);

// The advice for the user when GNOME blanks (and locks) at or before the saver's delay, which
// it would then never show: the commands that change either delay (Toddle's with --lock when
// `lock`, so that following it keeps the lock). Empty otherwise.
std::string GnomeBlankAdvice(unsigned delaySeconds, std::optional<unsigned> gnomeSeconds, bool lock = false);

// One line: the options in brief.
extern const char kUsage[];
// What --help prints.
extern const char kHelp[];

}  // namespace toddle::hack
