// The GNOME Shell session of the Wayland tests.
#include "gnome_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace toddle::waylandtest {

GnomeShell::GnomeShell(const std::vector<std::string>& monitors) {
  // The session's user enters this folder (its runtime folder and home are in it) and writes
  // the screenshots there.
  chmod(dir_.Path().c_str(), 0777);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  Process::Setup setup;
  setup.ownGroup = true;  // the shell and the session's buses go together
  setup.stdoutFd = fds[1];
  std::vector<std::string> argv = {"bash", TODDLE_GNOME_SCRIPT, "--dir", dir_.Path(), "--log", dir_.Path() + "/shell.log"};
  for (const std::string& m : monitors) argv.insert(argv.end(), {"--monitor", m});
  process_ = std::make_unique<Process>(argv, setup);
  close(fds[1]);
  // The shell takes some seconds to come up with the software renderer on a busy machine.
  const std::string line = ReadLine(fds[0], 90s);
  close(fds[0]);
  std::istringstream words(line);
  std::string socket, bus;
  long pid = 0;
  if (!(words >> socket >> bus >> pid) || pid != process_->Pid()) {
    std::fprintf(stderr, "the shell did not start; its log:\n%s\n", ReadText(dir_.Path() + "/shell.log").c_str());
    return;
  }
  struct stat runtime {};
  if (stat(std::filesystem::path(socket).parent_path().c_str(), &runtime) != 0) return;
  user_ = runtime.st_uid;
  socket_ = socket;
  bus_ = bus;
}

GnomeShell::~GnomeShell() = default;

std::vector<std::string> GnomeShell::Environment() const {
  const std::filesystem::path socket(socket_);
  return {"XDG_RUNTIME_DIR=" + socket.parent_path().string(), "WAYLAND_DISPLAY=" + socket.filename().string(),
          "DBUS_SESSION_BUS_ADDRESS=" + bus_};
}

std::unique_ptr<Process> GnomeShell::Start(const std::vector<std::string>& argv, const std::string& output) {
  return StartAs(user_, Dir(), Environment(), argv, {}, output);
}

std::vector<std::string> GnomeShell::Command(const std::vector<std::string>& argv) const {
  return SessionCommand(user_, Dir(), Environment(), argv);
}

std::string GnomeShell::Hack() {
  if (hack_.empty()) hack_ = CopyHackForSession(Dir());
  return hack_;
}

std::string GnomeShell::Ask(const std::vector<std::string>& arguments, bool* ok) {
  const std::string output = Dir() + "/ask-" + std::to_string(++files_) + ".txt";
  // The copy the session's script made where the session's user can read it.
  std::vector<std::string> argv = {"/usr/bin/python3", Dir() + "/gnome_shell.py"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  bool succeeded = false;
  {
    std::unique_ptr<Process> ask = Start(argv, output);
    succeeded = ask->ExitStatus(30s) == 0;
  }
  if (ok) *ok = succeeded;
  const std::string text = ReadText(output);
  std::remove(output.c_str());
  return text;
}

std::vector<Monitor> GnomeShell::Monitors() {
  std::vector<Monitor> monitors;
  bool ok = false;
  std::istringstream lines(Ask({"monitors"}, &ok));
  if (!ok) return monitors;
  Monitor m;
  while (lines >> m.name >> m.box.left >> m.box.top >> m.box.width >> m.box.height) monitors.push_back(m);
  return monitors;
}

Frame GnomeShell::Shot(const Monitor& monitor) {
  const std::string file = Dir() + "/shot-" + std::to_string(++files_) + ".ppm";
  const Box& b = monitor.box;
  bool ok = false;
  Ask({"shot", std::to_string(b.left), std::to_string(b.top), std::to_string(b.width), std::to_string(b.height), file},
      &ok);
  Frame frame = ok ? DecodePpm(ReadText(file)) : Frame{};
  std::remove(file.c_str());
  return frame;
}

bool GnomeShell::Only(const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"only"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  bool ok = false;
  Ask(arguments, &ok);
  return ok && WaitFor(
                   [&] {
                     std::vector<std::string> now;
                     for (const Monitor& m : Monitors()) now.push_back(m.name);
                     return now == names;
                   },
                   20s);
}

bool ShowsTheDesktop(GnomeShell& shell) {
  const std::vector<Monitor> monitors = shell.Monitors();
  for (const Monitor& m : monitors) {
    const Frame f = shell.Shot(m);
    if (f.width < 32 || PixelsOtherThan(f, {0, f.height / 2, f.width, f.height / 2}, kGnomeBackground) != 0) {
      return false;
    }
  }
  return !monitors.empty();
}

bool CoveredWithOneSaver(GnomeShell& shell, Seen& seen, std::string& animated) {
  const std::vector<Monitor> monitors = shell.Monitors();
  std::vector<std::string> names;
  Box all{0, 0, 0, 0};
  for (const Monitor& m : monitors) {
    names.push_back(m.name);
    all.width = std::max(all.width, m.box.left + m.box.width);
    all.height = std::max(all.height, m.box.top + m.box.height);
  }
  const Frame screen = monitors.empty() ? Frame{} : shell.Shot({"all", all});
  const auto shot = [&](const std::string& name) {
    const Box& b = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.name == name; })->box;
    Frame f;
    if (screen.width < b.left + b.width || screen.height < b.top + b.height) return f;
    f.width = b.width;
    f.height = b.height;
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) f.pixels.push_back(screen.At(b.left + x, b.top + y));
    }
    return f;
  };
  return CoveredWithOneSaver(names, shot, seen, animated);
}

// --- Helpers in the session -----------------------------------------------------------------

GnomeInput::GnomeInput(GnomeShell& shell)
    : helper_(shell.Command({"/usr/bin/python3", shell.Dir() + "/gnome_shell.py", "input"}),
              Process::Setup{{}, false, shell.Dir() + "/input.log"}) {
  connected_ = helper_.Read() == "ready";
}

bool GnomeInput::MovePointer(int dx, int dy) {
  return connected_ && helper_.Ask("move " + std::to_string(dx) + " " + std::to_string(dy)) == "ok";
}

bool GnomeInput::PressKey(std::uint32_t keysym) {
  return connected_ && helper_.Ask("key " + std::to_string(keysym)) == "ok";
}

StandInSessionManager::StandInSessionManager(GnomeShell& shell)
    : helper_(shell.Command({"/usr/bin/python3", shell.Dir() + "/session_manager.py"}),
              Process::Setup{{}, false, shell.Dir() + "/session_manager.log"}) {
  running_ = helper_.Read() == "ready";
}

bool StandInSessionManager::Inhibit() { return running_ && helper_.Ask("inhibit") == "inhibited"; }

bool StandInSessionManager::Release() { return running_ && helper_.Ask("release") == "released"; }

}  // namespace toddle::waylandtest
