// The autostart entry, and the watcher started or stopped with it.
#include "idle/autostart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "idle/delay.h"
#include "idle/single_instance.h"

namespace toddle::idle {
namespace {

// How long a watcher may take to say whether it watches: a desktop service that does not
// answer in that time counts as absent.
constexpr auto kAnswerTime = std::chrono::seconds(15);

std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/autostart";
}

std::string EntryPath() { return AutostartFolder() + "/toddle-idle.desktop"; }

// A value as the desktop entry format's strings hold it: backslash, newline, tab and carriage
// return escaped.
std::string Escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
  }
  return out;
}

// An argument of an Exec line, before the string escaping: quoted, with the characters the
// format reserves inside quotes escaped, and '%' doubled (a lone one starts a field code that
// launchers replace).
std::string ExecQuoted(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + '"';
}

// An Exec line's arguments, as launchers read them (after the string escaping is undone).
std::vector<std::string> ExecArguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        arg += line[i];
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
      }
      ++i;
    } else {
      for (; i < line.size() && line[i] != ' '; ++i) {
        arg += line[i];
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
      }
    }
    args.push_back(arg);
  }
  return args;
}

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// A program run apart: its own session, no terminal, its output on a pipe. A grandchild,
// so that nobody has to wait for it when it ends; its id is known all the same.
struct Apart {
  pid_t pid = -1;
  int output = -1;
};

Apart RunApart(std::vector<std::string> args) {
  Apart apart;
  int out[2], id[2];
  if (pipe2(out, O_CLOEXEC) != 0) return apart;
  if (pipe2(id, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return apart;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (fork() != 0) _exit(0);
    setsid();
    const pid_t self = getpid();
    if (write(id[1], &self, sizeof self) != static_cast<ssize_t>(sizeof self)) _exit(127);
    // Every descriptor opened here is closed on exec: only the three below reach the program.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(id[1]);
  if (child > 0) {
    waitpid(child, nullptr, 0);
    pid_t grandchild = -1;
    if (read(id[0], &grandchild, sizeof grandchild) == static_cast<ssize_t>(sizeof grandchild)) apart.pid = grandchild;
  }
  close(id[0]);
  if (apart.pid <= 0) {
    close(out[0]);
    return apart;
  }
  apart.output = out[0];
  return apart;
}

// The program's first line, waited for until `kAnswerTime` has passed; empty when none came.
std::string FirstLine(int fd) {
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  char buffer[512];
  while (said.size() < 4096 && said.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  if (said.find('\n') != std::string::npos) said.resize(said.find('\n'));
  return said;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// Ends `pid` (SIGTERM, then SIGKILL after 3 s); true once it has gone.
bool End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300 && Alive(pid); ++i) usleep(10 * 1000);
  if (Alive(pid)) kill(pid, SIGKILL);
  for (int i = 0; i < 100 && Alive(pid); ++i) usleep(10 * 1000);
  return !Alive(pid);
}

// Runs the watcher's command and reads its first line: `ready` is how a line that counts
// begins. A watcher that does not say in time, or says otherwise, is ended (it may be one
// that still runs); one that says `ready` runs on when `keep`.
bool Ask(const std::vector<std::string>& command, const char* ready, bool keep, std::string& said) {
  const Apart apart = RunApart(command);
  if (apart.pid <= 0) {
    said = "toddle: cannot run the idle watcher " + command[0];
    return false;
  }
  said = FirstLine(apart.output);
  close(apart.output);
  const bool good = said.rfind(ready, 0) == 0;
  if (!good || !keep) {
    if (Alive(apart.pid) && !good) End(apart.pid);
    if (said.empty()) said = "toddle: the idle watcher did not answer in " + std::to_string(kAnswerTime.count()) + " s";
  }
  return good;
}

// Ends the session's watcher, if one runs; whether one did.
bool StopWatcher(const std::string& session) {
  const pid_t holder = SessionLock(session).Holder();
  if (holder <= 0) return false;
  End(holder);
  return true;
}

}  // namespace

std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string WatcherProgram(const std::string& saver) {
  const std::string folder = saver.substr(0, saver.rfind('/') + 1);
  const std::string beside = folder + "toddle-idle";
  return access(beside.c_str(), X_OK) == 0 ? beside : folder + "../toddle/toddle-idle";
}

std::vector<std::string> WatcherCommand(const std::string& saver, const WatcherChoice& choice) {
  std::vector<std::string> args{WatcherProgram(saver), saver, std::to_string(choice.delaySeconds)};
  if (choice.x11Only) args.push_back("--x11");
  if (choice.waylandOnly) args.push_back("--wayland");
  if (!choice.display.empty()) {
    args.push_back("--display");
    args.push_back(choice.display);
  }
  return args;
}

std::string AutostartEntry(const std::string& program, const WatcherChoice& choice) {
  const std::string delay = FormatDelay(choice.delaySeconds);
  std::string exec = ExecQuoted(program) + " --idle " + delay;
  if (choice.x11Only) exec += " --x11";
  if (choice.waylandOnly) exec += " --wayland";
  if (!choice.display.empty()) exec += " --display " + ExecQuoted(choice.display);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Toddle\n"
         "Comment=Shows the Toddle screen saver after " + DelayWords(choice.delaySeconds) + " of idle\n"
         "Exec=" + Escaped(exec) + "\n"
         "TryExec=" + Escaped(program) + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "NotShowIn=MATE;\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<WatcherChoice> ReadAutostart() {
  std::istringstream entry(ReadFile(EntryPath()));
  std::string line, exec;
  bool off = false;
  while (std::getline(entry, line)) {
    if (line.rfind("Exec=", 0) == 0) exec = Unescaped(line.substr(5));
    // The desktop's own switch for an entry (KDE hides it, GNOME disables it).
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") off = true;
  }
  const std::vector<std::string> args = ExecArguments(exec);
  if (off || args.size() < 3) return std::nullopt;
  WatcherChoice choice;
  std::optional<unsigned> delay;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--idle" && i + 1 < args.size()) {
      delay = ParseDelay(args[++i]);
    } else if (args[i] == "--x11") {
      choice.x11Only = true;
    } else if (args[i] == "--wayland") {
      choice.waylandOnly = true;
    } else if (args[i] == "--display" && i + 1 < args.size()) {
      choice.display = args[++i];
    }
  }
  if (!delay) return std::nullopt;
  choice.delaySeconds = *delay;
  return choice;
}

SwitchOutcome TurnOn(const std::string& program, const WatcherChoice& choice) {
  SwitchOutcome outcome;
  const std::string kept = "; the earlier setting is kept";
  if (program.empty() || program[0] != '/') {
    outcome.said = "toddle: cannot find the saver's own file" + kept;
    return outcome;
  }
  // First, whether a watcher can run here at all, while the one that runs goes on.
  std::vector<std::string> check = WatcherCommand(program, choice);
  check.push_back("--check");
  std::string said;
  if (!Ask(check, "toddle: can watch", false, said)) {
    outcome.said = said + kept;
    return outcome;
  }

  const std::string path = EntryPath(), temporary = path + ".new";
  if (!MakeFolders(AutostartFolder()) || !WriteFile(temporary, AutostartEntry(program, choice))) {
    std::remove(temporary.c_str());
    outcome.said = "toddle: cannot write " + temporary + kept;
    return outcome;
  }
  // The session's watcher gives way to the new one; should that fail after all, the earlier
  // one comes back as its entry says.
  const std::string session = SessionName(WatchesWayland(choice.x11Only), choice.display);
  const std::optional<WatcherChoice> earlier = ReadAutostart();
  const bool hadWatcher = StopWatcher(session);
  if (!Ask(WatcherCommand(program, choice), "toddle: watching", true, said)) {
    std::remove(temporary.c_str());
    std::string again;
    if (hadWatcher && earlier) Ask(WatcherCommand(program, *earlier), "toddle: watching", true, again);
    outcome.said = said + kept;
    return outcome;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    outcome.said = "toddle: the watcher runs in this session, but " + path + " cannot be written";
    return outcome;
  }
  outcome.ok = true;
  outcome.said = "toddle: on: the saver shows after " + DelayWords(choice.delaySeconds) +
                 " of idle, in this session and from the next on (" + path + ")";
  const std::string advice = GnomeBlankAdvice(choice.delaySeconds, GnomeBlankSeconds());
  if (!advice.empty()) outcome.said += "\n" + advice;
  return outcome;
}

SwitchOutcome TurnOff(bool x11Only, const std::string& display) {
  const std::string path = EntryPath();
  std::remove(path.c_str());
  StopWatcher(SessionName(WatchesWayland(x11Only), display));
  return {true, "toddle: off: the saver no longer starts by itself (" + path + " removed)"};
}

std::optional<unsigned> GnomeBlankSeconds() {
  // The schema is installed on many desktops; only GNOME's own blank reads it.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktop || !std::strstr(desktop, "GNOME")) return std::nullopt;
  // GSettings' own command (GLib's, on every GNOME desktop), so that toddle links no GLib.
  const char* gsettings = nullptr;
  for (const char* candidate : {"/usr/bin/gsettings", "/bin/gsettings"}) {
    if (access(candidate, X_OK) == 0) gsettings = candidate;
  }
  if (!gsettings) return std::nullopt;
  const Apart apart = RunApart({gsettings, "get", "org.gnome.desktop.session", "idle-delay"});
  if (apart.pid <= 0) return std::nullopt;
  const std::string said = FirstLine(apart.output);
  close(apart.output);
  if (Alive(apart.pid)) End(apart.pid);
  // "uint32 300"
  const std::size_t digits = said.find_last_not_of("0123456789");
  if (said.empty() || digits == said.size() - 1) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(said.c_str() + (digits == std::string::npos ? 0 : digits + 1), nullptr, 10));
}

std::string GnomeBlankAdvice(unsigned delaySeconds, std::optional<unsigned> gnomeSeconds, AdviceFor where) {
  if (!gnomeSeconds || *gnomeSeconds == 0 || *gnomeSeconds > delaySeconds) return {};
  if (where == AdviceFor::kWindow) {
    return "GNOME blanks and locks the screen after " + DelayWords(*gnomeSeconds) + " of idle, at or before " +
           DelayWords(delaySeconds) + " here, so the saver would not show. Choose fewer minutes here, or a longer "
           "Screen Blank in GNOME's Settings, Power.";
  }
  const unsigned shorter = *gnomeSeconds >= 120 ? *gnomeSeconds - 60 : std::max(1u, *gnomeSeconds / 2);
  const unsigned longer = (delaySeconds + 60 * 10 + 59) / 60 * 60;
  return "toddle: note: GNOME blanks and locks the screen after " + DelayWords(*gnomeSeconds) +
         " of idle (Settings, Power, Screen Blank), at or before Toddle's " + DelayWords(delaySeconds) +
         ", so the saver would not show. Either give Toddle a shorter delay: toddle --autostart " +
         FormatDelay(shorter) + "\n  or give GNOME a longer one: gsettings set org.gnome.desktop.session idle-delay " +
         std::to_string(longer);
}

}  // namespace toddle::idle
