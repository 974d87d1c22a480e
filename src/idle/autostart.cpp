// The autostart entry, and the watcher started or stopped with it.
#include "idle/autostart.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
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
#include <functional>
#include <sstream>

#include "idle/delay.h"
#include "idle/exit_status.h"
#include "idle/single_instance.h"

// Installed, the saver lies in libexec/TODDLE_HACK_FOLDER and the watcher in
// libexec/TODDLE_OWN_FOLDER: the build names both folders, where it installs the programs.
#ifndef TODDLE_OWN_FOLDER
#error "the build names the programs' folders (TODDLE_OWN_FOLDER)"
#endif

namespace toddle::idle {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(kAnswerSeconds);

// A pidfd names one process for as long as it is held: signals sent through it never reach a
// process that got the id later. (Called by number: the C library's header of this release
// does not declare them for C++.)
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int process, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0)); }

// The user's home: HOME when it is a path from the root, else the password database's.
// Empty when neither names one (never a folder relative to wherever the program runs).
std::string Home() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->pw_dir && *found->pw_dir == '/' ? found->pw_dir : std::string();
}

// The folder of the user's autostart entries; empty when no home is known.
std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const std::string home = Home();
  return home.empty() ? std::string() : home + "/.config/autostart";
}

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

// Who hears of each watcher that runs on as this process's child.
std::function<void(pid_t)> watcherStarted;

// A program run as a child of this process, in a session of its own, with no terminal and its
// output (both streams) on a pipe. `process` is a pidfd for it: signals and waits go through
// it, so they reach this child and never a process that got its id later.
struct Child {
  pid_t pid = -1;
  int process = -1;
  int output = -1;
};

Child Run(std::vector<std::string> args) {
  Child child;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return child;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // Every descriptor opened here is closed on exec: only the three below reach the program.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(argv[0], argv.data());
    _exit(kCannotRunExit);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return child;
  }
  child.pid = pid;
  // An unreaped child keeps its id, so this names that child.
  child.process = PidfdOpen(pid);
  child.output = out[0];
  return child;
}

// The program's first line, waited for until `deadline`; empty when none came.
std::string FirstLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string said;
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

// Whether the process of the pidfd `process` ends within `ms` milliseconds.
bool EndsWithin(int process, int ms) {
  pollfd p{process, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Ends the process of the pidfd `process`: SIGTERM, then SIGKILL after 3 s, both through the
// pidfd. True once it has gone.
bool End(int process) {
  if (EndsWithin(process, 0)) return true;
  PidfdSignal(process, SIGTERM);
  if (EndsWithin(process, 3000)) return true;
  PidfdSignal(process, SIGKILL);
  return EndsWithin(process, 1000);
}

// Waits for this process's child `child` to end, ending it when it has not by `deadline`, and
// reaps it: its wait status, and whether it ended by itself.
int Finish(Child& child, std::chrono::steady_clock::time_point deadline, bool& byItself) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  byItself = child.process >= 0 && EndsWithin(child.process, static_cast<int>(std::max<long long>(0, left)));
  if (!byItself && child.process >= 0) End(child.process);
  int status = 0;
  if (child.process < 0 || waitpid(child.pid, &status, 0) != child.pid) status = W_EXITCODE(kWatcherFailedExit, 0);
  if (child.process >= 0) close(child.process);
  if (child.output >= 0) close(child.output);
  child = Child();
  return status;
}

// What a watcher that did not watch said by its status.
void Refused(int status, bool byItself, SwitchOutcome& outcome) {
  if (!byItself) {
    outcome.result = SwitchResult::kNoAnswer;
    return;
  }
  outcome.result = SwitchResult::kWatcherFailed;
  if (!WIFEXITED(status)) return;
  switch (WEXITSTATUS(status)) {
    case kNoDisplayExit: outcome.result = SwitchResult::kNoDisplay; break;
    case kNoIdleNoticeExit: outcome.result = SwitchResult::kNoIdleNotice; break;
    case kMateSaverExit:
      outcome.result = SwitchResult::kOtherSaver;
      outcome.host = SaverHost::kMateSaver;
      break;
    case kX11DaemonExit:
      outcome.result = SwitchResult::kOtherSaver;
      outcome.host = SaverHost::kX11Daemon;
      break;
    case kWatcherRunsExit: outcome.result = SwitchResult::kWatcherRuns; break;
    case kCannotRunExit: outcome.result = SwitchResult::kCannotRunWatcher; break;
    default: break;
  }
}

// Runs a watcher's command and reads its first line, which must begin with `ready`. A
// watcher that says so in time runs on (unless `check`: then it ends by itself and is reaped);
// any other is ended and reaped, and `outcome` says why it did not watch.
bool Ask(const std::vector<std::string>& command, const char* ready, bool check, SwitchOutcome& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  Child child = Run(command);
  if (child.pid <= 0) {
    outcome.result = SwitchResult::kCannotRunWatcher;
    outcome.watcherProgram = command[0];
    return false;
  }
  const std::string said = FirstLine(child.output, deadline);
  const bool good = said.rfind(ready, 0) == 0;
  if (good && !check) {
    // It runs on as this process's child: a caller that lives on (the settings window) reaps
    // it when it ends; the command line ends first, and the session inherits it.
    if (watcherStarted) watcherStarted(child.pid);
    if (child.process >= 0) close(child.process);
    close(child.output);
    return true;
  }
  bool byItself = false;
  const int status = Finish(child, deadline, byItself);
  if (good && byItself && WIFEXITED(status) && WEXITSTATUS(status) == kWatcherEnded) return true;
  Refused(status, byItself, outcome);
  if (outcome.result == SwitchResult::kCannotRunWatcher) outcome.watcherProgram = command[0];
  return false;
}

// The command line of the process `pid`, as it was started.
std::vector<std::string> CommandLineOf(pid_t pid) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

// A session's watcher as found: its command line, to start it again should what replaces it
// fail.
struct Running {
  bool was = false;       // one ran
  bool stopped = false;   // and has gone
  std::vector<std::string> command;
};

// Ends the session's watcher, if one runs.
Running StopWatcher(const std::string& session) {
  Running running;
  const SessionLock lock(session);
  const pid_t holder = lock.Holder();
  if (holder <= 0) return running;
  running.was = true;
  const int process = PidfdOpen(holder);
  if (process < 0) {
    running.stopped = errno == ESRCH;
    return running;
  }
  // The id was read before the pidfd was had: the process it names now must still be the
  // lock's holder, or it is not signalled.
  if (lock.Holder() != holder) {
    close(process);
    running.stopped = true;
    return running;
  }
  // Read before it ends: the command line to start it again with, as it was started (by the
  // entry, by toddle --idle, or by hand), when it names its program by a full path.
  const std::vector<std::string> command = CommandLineOf(holder);
  if (!command.empty() && !command[0].empty() && command[0][0] == '/') running.command = command;
  // A watcher this process started is its child: whoever heard it start reaps it (reaping it
  // here too would take its status from under them).
  running.stopped = End(process);
  close(process);
  return running;
}

// Starts again the watcher that `StopWatcher` ended; true when there was none to start.
bool StartAgain(const Running& earlier) {
  if (!earlier.was || !earlier.stopped) return true;
  if (earlier.command.empty()) return false;
  SwitchOutcome ignored;
  return Ask(earlier.command, "toddle: watching", false, ignored);
}

}  // namespace

void OnWatcherStarted(std::function<void(pid_t)> started) { watcherStarted = std::move(started); }

std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string WatcherProgram(const std::string& saver) {
  const std::string folder = saver.substr(0, saver.rfind('/') + 1);
  const std::string beside = folder + "toddle-idle";
  return access(beside.c_str(), X_OK) == 0 ? beside : folder + "../" TODDLE_OWN_FOLDER "/toddle-idle";
}

std::vector<std::string> WatcherCommand(const std::string& saver, const WatcherChoice& choice) {
  std::vector<std::string> args{WatcherProgram(saver), saver, std::to_string(choice.delaySeconds)};
  if (choice.x11Only) args.push_back("--x11");
  if (choice.waylandOnly) args.push_back("--wayland");
  if (!choice.display.empty()) {
    args.push_back("--display");
    args.push_back(choice.display);
  }
  if (choice.lock) args.push_back("--lock");
  return args;
}

std::string AutostartEntry(const std::string& program, const WatcherChoice& choice) {
  const std::string delay = FormatDelay(choice.delaySeconds);
  std::string exec = ExecQuoted(program) + " --idle " + delay;
  if (choice.x11Only) exec += " --x11";
  if (choice.waylandOnly) exec += " --wayland";
  if (!choice.display.empty()) exec += " --display " + ExecQuoted(choice.display);
  if (choice.lock) exec += " --lock";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Toddle\n"
         "Comment=Shows the Toddle screen saver after " + DelayWords(choice.delaySeconds) + " of idle" +
         (choice.lock ? ", and locks the screen when it ends" : "") + "\n"
         "Exec=" + Escaped(exec) + "\n"
         "TryExec=" + Escaped(program) + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "NotShowIn=MATE;\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartPath() {
  const std::string folder = AutostartFolder();
  return folder.empty() ? std::string() : folder + "/toddle-idle.desktop";
}

std::optional<WatcherChoice> ReadAutostart() {
  const std::string path = AutostartPath();
  if (path.empty()) return std::nullopt;
  std::istringstream entry(ReadFile(path));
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
    } else if (args[i] == "--lock") {
      choice.lock = true;
    }
  }
  if (!delay) return std::nullopt;
  choice.delaySeconds = *delay;
  return choice;
}

SwitchOutcome CheckWatcher(const std::string& program, const WatcherChoice& choice) {
  SwitchOutcome outcome;
  outcome.choice = choice;
  outcome.earlierKept = true;
  if (program.empty() || program[0] != '/') {
    outcome.result = SwitchResult::kNoProgram;
    return outcome;
  }
  std::vector<std::string> check = WatcherCommand(program, choice);
  check.push_back("--check");
  if (Ask(check, "toddle: can watch", true, outcome)) outcome.result = SwitchResult::kCanWatch;
  return outcome;
}

SwitchOutcome TurnOn(const std::string& program, const WatcherChoice& choice) {
  SwitchOutcome outcome;
  outcome.choice = choice;
  outcome.earlierKept = true;
  if (program.empty() || program[0] != '/') {
    outcome.result = SwitchResult::kNoProgram;
    return outcome;
  }
  const std::string path = AutostartPath(), temporary = path + ".new";
  if (path.empty()) {
    outcome.result = SwitchResult::kNoHome;
    return outcome;
  }
  outcome.entryPath = path;
  // First, whether a watcher can run here at all, while the one that runs goes on.
  const SwitchOutcome check = CheckWatcher(program, choice);
  if (!check.ok()) {
    SwitchOutcome refused = check;
    refused.entryPath = path;
    return refused;
  }
  if (!MakeFolders(AutostartFolder()) || !WriteFile(temporary, AutostartEntry(program, choice))) {
    outcome.error = errno;
    std::remove(temporary.c_str());
    outcome.result = SwitchResult::kCannotWriteEntry;
    return outcome;
  }
  // The session's watcher gives way to the new one; should anything after fail, the earlier
  // one is started again with its own command line, and the earlier entry stays.
  const std::string session = SessionName(WatchesWayland(choice.x11Only), choice.display);
  const Running earlier = StopWatcher(session);
  if (earlier.was && !earlier.stopped) {
    std::remove(temporary.c_str());
    outcome.result = SwitchResult::kWatcherRuns;
    return outcome;
  }
  if (!Ask(WatcherCommand(program, choice), "toddle: watching", false, outcome)) {
    std::remove(temporary.c_str());
    outcome.earlierKept = StartAgain(earlier);
    return outcome;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    outcome.error = errno;
    std::remove(temporary.c_str());
    outcome.result = SwitchResult::kCannotWriteEntry;
    const Running replaced = StopWatcher(session);
    outcome.earlierKept = (!replaced.was || replaced.stopped) && StartAgain(earlier);
    return outcome;
  }
  outcome.result = SwitchResult::kOn;
  outcome.earlierKept = false;
  outcome.gnomeBlankSeconds = GnomeBlankSeconds();
  return outcome;
}

SwitchOutcome TurnOff(bool x11Only, const std::string& display) {
  SwitchOutcome outcome;
  outcome.earlierKept = true;
  outcome.choice.x11Only = x11Only;
  outcome.choice.display = display;
  const std::string path = AutostartPath();
  if (path.empty()) {
    outcome.result = SwitchResult::kNoHome;
    return outcome;
  }
  outcome.entryPath = path;
  // The entry's own choice names the session whose watcher it started: read before it goes.
  const std::optional<WatcherChoice> entry = ReadAutostart();
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
    outcome.error = errno;
    outcome.result = SwitchResult::kCannotRemoveEntry;
    return outcome;
  }
  const std::string named = SessionName(WatchesWayland(x11Only), display);
  if (entry) {
    outcome.choice = *entry;
    const std::string own = SessionName(WatchesWayland(entry->x11Only), entry->display);
    StopWatcher(own);
    // A session the command names besides, when it names one.
    if ((x11Only || !display.empty()) && named != own) StopWatcher(named);
  } else {
    StopWatcher(named);
  }
  outcome.result = SwitchResult::kOff;
  outcome.earlierKept = false;
  return outcome;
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
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  Child child = Run({gsettings, "get", "org.gnome.desktop.session", "idle-delay"});
  if (child.pid <= 0) return std::nullopt;
  const std::string said = FirstLine(child.output, deadline);
  bool byItself = false;
  Finish(child, deadline, byItself);
  // "uint32 300"
  const std::size_t digits = said.find_last_not_of("0123456789");
  if (said.empty() || digits == said.size() - 1) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(said.c_str() + (digits == std::string::npos ? 0 : digits + 1), nullptr, 10));
}

}  // namespace toddle::idle
