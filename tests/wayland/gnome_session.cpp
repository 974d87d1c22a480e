// The GNOME Shell session of the Wayland tests.
#include "gnome_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace toddle::waylandtest {

// The session's user enters the folder (its runtime folder and home are in it) and writes the
// screenshots there. The script execs the shell, so the PID it prints is its own. The shell
// takes some seconds to come up with the software renderer on a busy machine.
GnomeShell::GnomeShell(const std::vector<std::string>& monitors) : CompositorSession("DBUS_SESSION_BUS_ADDRESS") {
  std::vector<std::string> options;
  for (const std::string& m : monitors) options.insert(options.end(), {"--monitor", m});
  Launch("shell", TODDLE_GNOME_SCRIPT, options, 0777, 90s, true);
}

GnomeShell::~GnomeShell() = default;

std::string GnomeShell::Ask(const std::string& question) {
  if (!helper_ && Running()) {
    // The copy the session's script made where the session's user can read it.
    helper_ = std::make_unique<LineProgram>(Command({"/usr/bin/python3", Dir() + "/gnome_shell.py", "serve"}),
                                            Process::Setup{{}, false, Dir() + "/serve.log"});
    if (helper_->Read(30s) != "ready") helper_->process().Signal(SIGTERM);
  }
  if (!helper_ || helper_->process().Ended()) return "";
  const std::string answer = helper_->Ask(question, 30s);
  return answer == "failed" ? "" : answer;
}

std::vector<Monitor> GnomeShell::Monitors() {
  // "monitors NAME X Y W H;NAME X Y W H..."
  std::vector<Monitor> monitors;
  std::string answer = Ask("monitors");
  if (answer.rfind("monitors", 0) != 0) return monitors;
  std::replace(answer.begin(), answer.end(), ';', ' ');
  std::istringstream words(answer.substr(8));
  Monitor m;
  while (words >> m.name >> m.box.left >> m.box.top >> m.box.width >> m.box.height) monitors.push_back(m);
  return monitors;
}

Frame GnomeShell::Shot(const Box& b) {
  const std::string file = Dir() + "/shot-" + std::to_string(++files_) + ".ppm";
  const bool ok = Ask("shot " + std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.width) +
                      " " + std::to_string(b.height) + " " + file) == "ok";
  Frame frame = ok ? DecodePpm(ReadText(file)) : Frame{};
  std::remove(file.c_str());
  return frame;
}

bool GnomeShell::Only(const std::vector<std::string>& names) {
  std::string question = "only";
  for (const std::string& n : names) question += " " + n;
  return Ask(question) == "ok";
}

bool ShowsTheDesktop(GnomeShell& shell) {
  const std::vector<Monitor> monitors = shell.Monitors();
  for (const Monitor& m : monitors) {
    const Frame f = shell.Shot(m.box);
    if (f.width < 32 || PixelsOtherThan(f, {0, f.height / 2, f.width, f.height / 2}, kGnomeBackground) != 0) {
      return false;
    }
  }
  return !monitors.empty();
}

bool CoveredWithOneSaver(GnomeShell& shell, Seen& seen, std::string& animated,
                         const std::vector<std::string>& expected) {
  const std::vector<Monitor> monitors = shell.Monitors();
  std::vector<std::string> names;
  Box all{0, 0, 0, 0};
  for (const Monitor& m : monitors) {
    names.push_back(m.name);
    all.width = std::max(all.width, m.box.left + m.box.width);
    all.height = std::max(all.height, m.box.top + m.box.height);
  }
  if (!expected.empty() && names != expected) {
    seen = {};
    animated.clear();
    return false;
  }
  const Frame screen = monitors.empty() ? Frame{} : shell.Shot(all);
  const auto shot = [&](const std::string& name) {
    const Box& b = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.name == name; })->box;
    Frame f;
    if (screen.width < b.left + b.width || screen.height < b.top + b.height) return f;
    f.width = b.width;
    f.height = b.height;
    f.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
      const auto row = screen.pixels.begin() + static_cast<std::ptrdiff_t>(b.top + y) * screen.width + b.left;
      std::copy(row, row + b.width, f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * b.width);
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
