// Parsing the hack's command line.
#include "app/hack/options.h"

#include <algorithm>
#include <cstring>

namespace toddle::hack {

// Printed after the problem on one line, as "toddle: PROBLEM; usage: ...", whenever parsing or a
// later check fails.
const char kUsage[] =
    "usage: toddle [--wayland | --x11] [--root | --window-id ID | --fullscreen | --idle DELAY | "
    "--autostart DELAY|off | --settings] [--lock] [--display NAME] [--help]";

// Printed whole to standard output for --help or -h, after which the program exits with status 0.
const char kHelp[] =
    "toddle: a cartoon rodent walks about a black screen, comes up close, waves and walks away.\n"
    "usage: toddle [--wayland | --x11] [--root | --window-id ID | --fullscreen | --idle DELAY |\n"
    "               --autostart DELAY|off | --settings] [--lock] [--display NAME] [--help]\n"
    "  --idle DELAY    stay in the session and show the saver after DELAY of idle: minutes\n"
    "                  (--idle 5) or seconds (--idle 90s); never while a video or another\n"
    "                  program holds idle off; one per session; SIGTERM ends it\n"
    "  --autostart DELAY  start the idle watcher with every session of this user (an entry in\n"
    "                  ~/.config/autostart) and now; --autostart off removes it and stops it\n"
    "  --lock          with --idle or --autostart: the first key, click or move while the saver\n"
    "                  shows locks the session (the desktop's own lock screen)\n"
    "  --settings      open the settings window: the preview, starting by itself, the delay\n"
    "  --fullscreen    cover every monitor of the X display, as on Wayland\n"
    "  --wayland       cover every output of the Wayland session (WAYLAND_DISPLAY)\n"
    "  --x11           use the X display even in a Wayland session\n"
    "  --root          draw on the virtual root: the screen saver's window when the daemon names\n"
    "                  one in XSCREENSAVER_WINDOW, the root window otherwise (X11)\n"
    "  --window-id ID  draw in the window ID (decimal, or hexadecimal after 0x); wins over --root\n"
    "  --display NAME  the X display to use instead of $DISPLAY\n"
    "  --help          print this and exit\n"
    "Without options it covers every output of a Wayland session, for an idle daemon to run\n"
    "(swayidle, hypridle), or else opens a window of its own on the X display. Either way a\n"
    "key, a click or moving the pointer ends it. --root, --window-id or XSCREENSAVER_WINDOW\n"
    "mean the X11 screen-saver daemon runs it. SIGTERM or SIGINT end it quietly.\n";

namespace {

// "--name" and "-name" are the same option; "--name=value" carries its value.
struct Argument {
  // The option's name with its one or two leading dashes removed and cut before any '='; for
  // "--display=:1" it is "display".
  std::string name;
  // Present only when the argument held an '=': "--display=:1" gives ":1", and "--display=" gives
  // an empty value that is still present, so no following argument is taken.
  std::optional<std::string> value;
};

// Counts at most two leading dashes, so "---x" keeps one dash in the name ("-x") and later fails
// as an unknown option. An argument with no dash, or made only of dashes ("-", "--"), yields none
// and is rejected by the caller as unexpected.
std::optional<Argument> Split(const std::string& arg) {
  std::size_t dashes = 0;
  while (dashes < arg.size() && dashes < 2 && arg[dashes] == '-') ++dashes;
  if (dashes == 0 || dashes == arg.size()) return std::nullopt;
  const std::string body = arg.substr(dashes);
  const std::size_t equals = body.find('=');
  if (equals == std::string::npos) return Argument{body, std::nullopt};
  return Argument{body.substr(0, equals), body.substr(equals + 1)};
}

}  // namespace

// Reads decimal, or hexadecimal after "0x" or "0X". The string "0x" alone is not taken as
// hexadecimal and fails on the 'x'. At most 10 digits are allowed, which keeps the accumulated
// value within unsigned long long before the range check; for example "0x1A" gives 26.
std::optional<unsigned long> ParseWindowId(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  unsigned long long value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<unsigned long long>(d);
  }
  // Zero is refused, and so is anything past 32 bits: "0x100000000" has 9 digits and passes the
  // length check, but fails here.
  if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(value);
}

// Walks the arguments once, recording each option, then checks the combinations after the loop. On
// failure it sets `error` and returns none. --root and --window-id are only noted during the loop
// and turned into `where` at the end, so their order on the command line does not matter.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool root = false;
  std::optional<unsigned long> window;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::optional<Argument> arg = Split(args[i]);
    if (!arg) {
      error = "unexpected argument '" + args[i] + "'";
      return std::nullopt;
    }
    // Only these four options carry a value; giving "=value" to any other option is an error.
    const bool takesValue =
        arg->name == "window-id" || arg->name == "display" || arg->name == "idle" || arg->name == "autostart";
    if (!takesValue && arg->value) {
      error = "option '" + args[i] + "' takes no value";
      return std::nullopt;
    }
    std::string value;
    if (takesValue) {
      if (arg->value) {
        value = *arg->value;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        error = "option '" + args[i] + "' needs a value";
        return std::nullopt;
      }
    }
    if (arg->name == "root") {
      root = true;
    } else if (arg->name == "window-id") {
      window = ParseWindowId(value);
      if (!window) {
        error = "bad window id '" + value + "'";
        return std::nullopt;
      }
    } else if (arg->name == "display") {
      options.display = value;
    } else if (arg->name == "idle" || (arg->name == "autostart" && value != "off")) {
      const std::optional<unsigned> delay = ParseDelay(value);
      if (!delay) {
        error = "bad delay '" + value + "' (minutes, as 5, or seconds, as 90s; at most a day)";
        return std::nullopt;
      }
      (arg->name == "idle" ? options.idleSeconds : options.autostartSeconds) = delay;
    } else if (arg->name == "autostart") {
      options.autostartOff = true;
    } else if (arg->name == "lock") {
      options.lock = true;
    } else if (arg->name == "hold") {
      options.hold = true;
    } else if (arg->name == "settings") {
      options.settings = true;
    } else if (arg->name == "fullscreen") {
      options.fullscreen = true;
    } else if (arg->name == "wayland" || arg->name == "x11") {
      const auto backend = arg->name == "wayland" ? Options::Backend::Wayland : Options::Backend::X11;
      // Repeating the same backend is accepted, but naming both --wayland and --x11 is an error.
      if (options.backend != Options::Backend::Auto && options.backend != backend) {
        error = "--wayland and --x11 exclude each other";
        return std::nullopt;
      }
      options.backend = backend;
    } else if (arg->name == "help" || arg->name == "h") {
      options.help = true;
    } else {
      error = "unknown option '" + args[i] + "'";
      return std::nullopt;
    }
  }
  // A window id wins over --root when both are given.
  if (window) {
    options.where = Options::Where::Window;
    options.window = *window;
  } else if (root) {
    options.where = Options::Where::VirtualRoot;
  }
  // These checks run in this order, so when several apply, the first one decides which message the
  // user sees.
  if (options.backend == Options::Backend::Wayland && options.where != Options::Where::OwnWindow) {
    error = "--root and --window-id name X11 windows; --wayland covers the outputs itself";
    return std::nullopt;
  }
  if (options.fullscreen && options.where != Options::Where::OwnWindow) {
    error = "--fullscreen covers the monitors; --root and --window-id draw in a given window";
    return std::nullopt;
  }
  // Each present flag counts as 1. For example, "--idle 5 --autostart off" gives 2, which the
  // check below rejects.
  const int modes = options.idleSeconds.has_value() + options.autostartSeconds.has_value() + options.autostartOff;
  if (options.settings && (modes > 0 || options.where != Options::Where::OwnWindow || options.fullscreen)) {
    error = "--settings opens the settings window and takes no other mode";
    return std::nullopt;
  }
  if (options.hold && (modes > 0 || options.settings || options.where != Options::Where::OwnWindow)) {
    error = "--hold is the idle watcher's, for the saver it shows";
    return std::nullopt;
  }
  // One mode is allowed only with the default own window: "--idle 5 --root" gives modes 1 with
  // VirtualRoot, so it fails here.
  if (modes > 1 || (modes == 1 && options.where != Options::Where::OwnWindow)) {
    error = "--idle, --autostart, --root and --window-id exclude each other";
    return std::nullopt;
  }
  // --lock needs a delay; "--autostart off --lock" is refused because autostartOff sets no delay.
  if (options.lock && !options.idleSeconds && !options.autostartSeconds) {
    error = "--lock goes with --idle DELAY or --autostart DELAY";
    return std::nullopt;
  }
  return options;
}

// Builds the message that main's Say prints. The results kOn, kOff and kCanWatch return at once.
// Every failure falls out of the switch and gains a suffix telling whether the earlier setting or
// watcher survived.
std::string SwitchWords(const idle::SwitchOutcome& outcome) {
  using idle::SwitchResult;
  const std::string& path = outcome.entryPath;
  // Empty when `error` is 0, so failures without an errno read without a trailing reason.
  const std::string why = outcome.error ? std::string(": ") + std::strerror(outcome.error) : std::string();
  std::string said;
  switch (outcome.result) {
    case SwitchResult::kOn: {
      said = "toddle: on: the saver shows after " + idle::DelayWords(outcome.choice.delaySeconds) + " of idle," +
             (outcome.choice.lock ? " and the session locks when it ends," : "") +
             " in this session and from the next on (" + path + ")";
      const std::string advice =
          GnomeBlankAdvice(outcome.choice.delaySeconds, outcome.gnomeBlankSeconds, outcome.choice.lock);
      if (!advice.empty()) said += "\n" + advice;
      return said;
    }
    case SwitchResult::kOff: return "toddle: off: the saver no longer starts by itself (" + path + " removed)";
    case SwitchResult::kCanWatch:
      return "toddle: can watch for " + idle::DelayWords(outcome.choice.delaySeconds) + " of idle here";
    case SwitchResult::kOtherSaver:
      said = outcome.host == idle::SaverHost::kMateSaver
                 ? "toddle: MATE's screen saver runs its hacks in this session: choose Toddle in its settings"
                 : "toddle: an X11 screen-saver daemon already runs its hacks on this display: choose Toddle in "
                   "its settings";
      break;
    case SwitchResult::kNoIdleNotice: said = "toddle: this desktop tells no program when the user is idle"; break;
    case SwitchResult::kNoDisplay:
      said = "toddle: no display: neither a Wayland session nor an X display can be reached";
      break;
    case SwitchResult::kWatcherRuns: said = "toddle: an idle watcher already runs in this session"; break;
    case SwitchResult::kNoAnswer:
      said = "toddle: the idle watcher did not answer in " + std::to_string(idle::kAnswerSeconds) + " s";
      break;
    case SwitchResult::kWatcherFailed: said = "toddle: the idle watcher ended without watching"; break;
    case SwitchResult::kCannotRunWatcher: said = "toddle: cannot run the idle watcher " + outcome.watcherProgram; break;
    case SwitchResult::kCannotWriteEntry: said = "toddle: cannot write " + path + why; break;
    case SwitchResult::kCannotRemoveEntry:
      said = "toddle: cannot remove " + path + why + ": the saver still starts with each session";
      break;
    case SwitchResult::kNoProgram: said = "toddle: cannot find the saver's own file"; break;
    case SwitchResult::kNoHome:
      said = "toddle: no home folder: HOME is not set and the password database names none";
      break;
  }
  // Appended only for failure results; the success cases returned above.
  return said + (outcome.earlierKept ? "; the earlier setting is kept" : "; the earlier watcher could not be started again");
}

// Gives advice only when GNOME's blank delay is known, nonzero and no longer than Toddle's delay,
// since only then would the blank come first. Otherwise it returns an empty string, which
// SwitchWords leaves out.
std::string GnomeBlankAdvice(unsigned delaySeconds, std::optional<unsigned> gnomeSeconds, bool lock) {
  using idle::DelayWords;
  using idle::FormatDelay;
  if (!gnomeSeconds || *gnomeSeconds == 0 || *gnomeSeconds > delaySeconds) return {};
  // The suggested shorter delay is one minute under GNOME's when that is at least two minutes,
  // else half of it, never below 1 s. GNOME at 300 s gives 240 s; at 90 s it gives 45 s; at 1 s it
  // gives 1 s.
  const unsigned shorter = *gnomeSeconds >= 120 ? *gnomeSeconds - 60 : std::max(1u, *gnomeSeconds / 2);
  // Toddle's delay plus ten minutes, rounded up to whole minutes. A delay of 600 s gives
  // (600+600+59)/60 = 20 minutes, so 1200; a delay of 90 s gives 720.
  const unsigned longer = (delaySeconds + 60 * 10 + 59) / 60 * 60;
  return "toddle: note: GNOME blanks and locks the screen after " + DelayWords(*gnomeSeconds) +
         " of idle (Settings, Power, Screen Blank), at or before Toddle's " + DelayWords(delaySeconds) +
         ", so the saver would not show. Either give Toddle a shorter delay: toddle --autostart " +
         FormatDelay(shorter) + (lock ? " --lock" : "") + "\n  or give GNOME a longer one: gsettings set org.gnome.desktop.session idle-delay " +
         std::to_string(longer);
}

// Returns the display systems to try, in order; main stops at the first that returns a status.
std::vector<Options::Backend> ChooseBackends(const Options& options, bool daemonWindow, bool waylandSession) {
  using Backend = Options::Backend;
  if (options.backend != Backend::Auto) return {options.backend};
  // X11 alone when the options name an X window (--root, --window-id), when the daemon names a
  // window, or when no Wayland session is set. Otherwise Wayland comes first, with X11 as the
  // fallback when Wayland cannot be used.
  if (options.where != Options::Where::OwnWindow || daemonWindow || !waylandSession) return {Backend::X11};
  return {Backend::Wayland, Backend::X11};
}

}  // namespace toddle::hack
