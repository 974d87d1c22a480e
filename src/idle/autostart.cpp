// The autostart entry, and the watcher started or stopped with it.
#include "idle/autostart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "idle/single_instance.h"

namespace toddle::idle {
namespace {

std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/autostart";
}

// The delay as --idle takes it: minutes when whole, else seconds.
std::string DelayArgument(unsigned seconds) {
  return seconds % 60 == 0 ? std::to_string(seconds / 60) : std::to_string(seconds) + "s";
}

std::string EntryPath() { return AutostartFolder() + "/toddle-idle.desktop"; }

// The program's own file: the entry names it, wherever it was installed or built.
std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string("toddle");
}

// An argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped; then each backslash doubled again, as the format's strings want.
std::string ExecQuoted(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Ends the session's watcher, if one runs; true once none does.
bool StopWatcher(const std::string& session) {
  SessionLock lock(session);
  const pid_t holder = lock.Holder();
  if (holder <= 0) return true;
  kill(holder, SIGTERM);
  for (int i = 0; i < 300 && lock.Holder() == holder; ++i) usleep(10 * 1000);
  return lock.Holder() != holder;
}

// Starts a watcher of its own session (a new session id, no terminal), and waits up to 15 s
// for its first line: the ready line, or why it cannot run. The line goes to `said`.
bool StartWatcher(const std::string& program, unsigned delaySeconds, bool x11Only, const std::string& display,
                  std::string& said) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args{program, "--idle", DelayArgument(delaySeconds)};
  if (x11Only) args.push_back("--x11");
  if (!display.empty()) {
    args.push_back("--display");
    args.push_back(display);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // A grandchild, so that the watcher belongs to no terminal and no shell waits for it.
    if (fork() != 0) _exit(0);
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  waitpid(child, nullptr, 0);
  char buffer[512];
  std::size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (got < sizeof buffer - 1 && said.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(out[0], buffer, sizeof buffer - 1 - got);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  close(out[0]);
  if (said.find('\n') != std::string::npos) said.resize(said.find('\n'));
  return said.rfind("toddle: watching", 0) == 0;
}

bool WaylandSession(bool x11Only) {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  return !x11Only && socket && *socket;
}

}  // namespace

std::string AutostartEntry(const std::string& program, unsigned delaySeconds) {
  const std::string delay = DelayArgument(delaySeconds);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Toddle\n"
         "Comment=Shows the Toddle screen saver after " + delay + (delaySeconds % 60 ? "" : " min") + " of idle\n"
         "Exec=" + ExecQuoted(program) + " --idle " + delay + "\n"
         "TryExec=" + program + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "NotShowIn=MATE;\n"
         "X-GNOME-Autostart-enabled=true\n";
}

int TurnOn(unsigned delaySeconds, bool x11Only, const std::string& display) {
  const std::string program = ThisProgram();
  const std::string path = EntryPath();
  const std::string temporary = path + ".new";
  if (!MakeFolders(AutostartFolder())) {
    std::fprintf(stderr, "toddle: cannot make %s\n", AutostartFolder().c_str());
    return 1;
  }
  {
    std::ofstream entry(temporary, std::ios::trunc);
    entry << AutostartEntry(program, delaySeconds);
    if (!entry.flush()) {
      std::fprintf(stderr, "toddle: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "toddle: cannot write %s\n", path.c_str());
    return 1;
  }
  // A watcher with the old delay gives way to the new one.
  StopWatcher(SessionName(WaylandSession(x11Only), display));
  std::string said;
  if (!StartWatcher(program, delaySeconds, x11Only, display, said)) {
    std::remove(path.c_str());
    std::fprintf(stderr, "%s\n", said.empty() ? "toddle: the idle watcher did not start" : said.c_str());
    return 1;
  }
  std::printf("toddle: on: the saver shows after %s of idle, in this session and from the next on (%s)\n",
              delaySeconds % 60 ? (std::to_string(delaySeconds) + " s").c_str()
                                : (std::to_string(delaySeconds / 60) + " min").c_str(),
              path.c_str());
  return 0;
}

int TurnOff(bool x11Only, const std::string& display) {
  const std::string path = EntryPath();
  std::remove(path.c_str());
  StopWatcher(SessionName(WaylandSession(x11Only), display));
  std::printf("toddle: off: the saver no longer starts by itself (%s removed)\n", path.c_str());
  return 0;
}

}  // namespace toddle::idle
