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
GnomeShell::GnomeShell(const std::vector<std::string>& monitors, GnomeOn on, std::size_t primary, bool canLock)
    : CompositorSession("DBUS_SESSION_BUS_ADDRESS") {
  // On Wayland the shell runs headless with its own virtual monitors, so no X server is started.
  if (on == GnomeOn::kWayland) {
    std::vector<std::string> options;
    // Each monitor becomes one option pair: {"800x600", "640x480"} gives --monitor 800x600
    // --monitor 640x480.
    for (const std::string& m : monitors) options.insert(options.end(), {"--monitor", m});
    if (canLock) options.push_back("--lock");
    Launch("shell", TODDLE_GNOME_SCRIPT, options, 0777, 90s, true);
    return;
  }
  // Xorg: the monitors' boxes side by side, and a screen that holds them.
  std::vector<Box> boxes;
  // Monitors sit left to right at height 0: each left edge is the sum of the widths before it, the
  // screen is their total width and the tallest height, so 800x600 and 640x480 give boxes at 0 and
  // 800 and a 1440x600 screen.
  int width = 0, height = 0;
  for (const std::string& m : monitors) {
    Box b{width, 0, 0, 0};
    char x = 0;
    // A monitor that is not WIDTHxHEIGHT with positive sizes leaves the constructor with nothing
    // started.
    if (!(std::istringstream(m) >> b.width >> x >> b.height) || x != 'x' || b.width <= 0 || b.height <= 0) return;
    boxes.push_back(b);
    width += b.width;
    height = std::max(height, b.height);
  }
  // A primary index past the last monitor also starts nothing.
  if (primary >= boxes.size()) return;
  int fds[2];
  // The X server script writes its display and PID on one line to this pipe; O_CLOEXEC keeps other
  // children from inheriting it.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  Process::Setup setup;
  setup.ownGroup = true;
  setup.stdoutFd = fds[1];
  xserver_ = std::make_unique<Process>(
      std::vector<std::string>{"bash", TODDLE_XSERVER, "--log", Dir() + "/xvfb.log", "--screen",
                               std::to_string(width) + "x" + std::to_string(height) + "x24"},
      setup);
  // The parent drops its write end once the child has started, so the child holds the only
  // remaining writer.
  close(fds[1]);
  std::istringstream line(ReadLine(fds[0], 30s));
  close(fds[0]);
  std::string display;
  long pid = 0;
  // The PID must be the one just started, which ties the line to this X server.
  if (!(line >> display >> pid) || pid != xserver_->Pid()) {
    std::fprintf(stderr, "Xvfb did not start; its log:\n%s\n", ReadText(Dir() + "/xvfb.log").c_str());
    return;
  }
  // Each monitor at 96 dots an inch; the primary ("*NAME") takes the screen's output.
  std::vector<std::vector<std::string>> xrandr;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    // The primary's name is marked with '*'; sizes in millimetres are pixels at 96 dots an inch,
    // pixels*254/960, so 800x600 at 0 gives "800/211x600/158+0+0" and 640x480 at 800 gives
    // "640/169x480/127+800+0".
    xrandr.push_back({"--setmonitor", (i == primary ? "*M" : "M") + std::to_string(i + 1),
                      std::to_string(b.width) + "/" + std::to_string(b.width * 254 / 960) + "x" +
                          std::to_string(b.height) + "/" + std::to_string(b.height * 254 / 960) + "+" +
                          std::to_string(b.left) + "+0",
                      i == primary ? "screen" : "none"});
  }
  // Run after every monitor is set, this makes the output named "screen", which the primary
  // monitor took, the primary output.
  xrandr.push_back({"--output", "screen", "--primary"});
  for (std::vector<std::string>& args : xrandr) {
    args.insert(args.begin(), "xrandr");
    Process run(args, Process::Setup{{"DISPLAY=" + display}, false, Dir() + "/xrandr.txt"});
    // Any xrandr that fails stops the session before the shell is launched.
    if (run.ExitStatus(10s) != 0) {
      std::fprintf(stderr, "xrandr failed: %s\n", ReadText(Dir() + "/xrandr.txt").c_str());
      return;
    }
  }
  Launch("shell", TODDLE_GNOME_SCRIPT, {"--x11", display}, 0777, 90s, true);
}

// The shell (and its helpers) end before the X server it runs on.
GnomeShell::~GnomeShell() {
  // The helper, which talks to the shell, goes before the shell itself.
  helper_.reset();
  process_.reset();
  xserver_.reset();
}

std::string GnomeShell::Ask(const std::string& question) {
  // The helper is started on the first question asked while the shell runs; if it does not say
  // "ready" within 30 s it is sent SIGTERM, and once it has ended every later question gets "".
  if (!helper_ && Running()) {
    // The copy the session's script made where the session's user can read it.
    helper_ = std::make_unique<LineProgram>(Command({"/usr/bin/python3", Dir() + "/gnome_shell.py", "serve"}),
                                            Process::Setup{{}, false, Dir() + "/serve.log"});
    if (helper_->Read(30s) != "ready") helper_->process().Signal(SIGTERM);
  }
  if (!helper_ || helper_->process().Ended()) return "";
  const std::string answer = helper_->Ask(question, 30s);
  // No helper, an ended helper and a "failed" reply all come back as an empty answer.
  return answer == "failed" ? "" : answer;
}

std::vector<Monitor> GnomeShell::Monitors() {
  std::vector<Monitor> monitors;
  if (!Display().empty()) {
    // xrandr --listmonitors: "Monitors: 2", then " 0: +*M1 800/211x600/158+0+0  screen", ...
    const std::string file = Dir() + "/monitors-" + std::to_string(++files_) + ".txt";
    {
      Process run({"xrandr", "--listmonitors"}, Process::Setup{{"DISPLAY=" + Display()}, false, file});
      if (run.ExitStatus(10s) != 0) return monitors;
    }
    std::istringstream lines(ReadText(file));
    std::remove(file.c_str());
    std::string line;
    // This skips the header line, "Monitors: 2".
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string number, name, geometry;
      Monitor m;
      char slash = 0, x = 0, plus = 0;
      long mm = 0;
      if (!(words >> number >> name >> geometry)) continue;
      std::istringstream g(geometry);
      // The geometry is read as width, '/', millimetres, 'x', height, '/', millimetres, '+', left,
      // '+', top; the millimetres are discarded, and a line that does not parse is skipped.
      if (!(g >> m.box.width >> slash >> mm >> x >> m.box.height >> slash >> mm >> plus >> m.box.left >> plus >>
            m.box.top)) {
        continue;
      }
      // The flags in front of the name are stripped, so "+*M1" becomes "M1".
      m.name = name.substr(name.find_first_not_of("+*"));
      monitors.push_back(m);
    }
    return monitors;
  }
  // "monitors NAME X Y W H;NAME X Y W H..." 
  std::string answer = Ask("monitors");
  if (answer.rfind("monitors", 0) != 0) return monitors;
  // Semicolons become spaces and the eight letters of "monitors" are skipped, so "monitors A 0 0
  // 800 600;B 800 0 640 480" reads as two groups of five.
  std::replace(answer.begin(), answer.end(), ';', ' ');
  std::istringstream words(answer.substr(8));
  Monitor m;
  while (words >> m.name >> m.box.left >> m.box.top >> m.box.width >> m.box.height) monitors.push_back(m);
  return monitors;
}

Frame GnomeShell::Shot(const Box& b) {
  // Both paths read the shot from a numbered PPM file, then remove it.
  const std::string file = Dir() + "/shot-" + std::to_string(++files_) + ".ppm";
  if (!Display().empty()) {
    // What the X server shows: the root window's pixels, the compositor's drawing included.
    Frame screen;
    {
      // The whole root window is captured at 8 bits a channel, and the box is then cut out of it.
      Process run({"import", "-window", "root", "-depth", "8", "ppm:" + file},
                  Process::Setup{{"DISPLAY=" + Display()}, false, Dir() + "/import.txt"});
      if (run.ExitStatus(30s) == 0) screen = DecodePpm(ReadText(file));
    }
    std::remove(file.c_str());
    Frame f;
    // A box that reaches outside the captured screen, or a capture that failed and so has width 0,
    // gives an empty frame.
    if (b.left < 0 || b.top < 0 || screen.width < b.left + b.width || screen.height < b.top + b.height) return f;
    f.width = b.width;
    f.height = b.height;
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) f.pixels.push_back(screen.At(b.left + x, b.top + y));
    }
    return f;
  }
  // On Wayland the helper writes the box's pixels to the file, and replies "ok" when it has.
  const bool ok = Ask("shot " + std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.width) +
                      " " + std::to_string(b.height) + " " + file) == "ok";
  Frame frame = ok ? DecodePpm(ReadText(file)) : Frame{};
  std::remove(file.c_str());
  return frame;
}

bool GnomeShell::Only(const std::vector<std::string>& names) {
  std::string question = "only";
  for (const std::string& n : names) question += " " + n;
  // The reply must be exactly "ok".
  return Ask(question) == "ok";
}

bool ShowsTheDesktop(GnomeShell& shell) {
  const std::vector<Monitor> monitors = shell.Monitors();
  for (const Monitor& m : monitors) {
    const Frame f = shell.Shot(m.box);
    // A monitor counts as showing the desktop when its shot is at least 32 pixels wide and
    // PixelsOtherThan finds nothing but kGnomeBackground in its lower half, from row height/2
    // down.
    if (f.width < 32 || PixelsOtherThan(f, {0, f.height / 2, f.width, f.height / 2}, kGnomeBackground) != 0) {
      return false;
    }
  }
  // With no monitors listed, the desktop does not count as shown.
  return !monitors.empty();
}

bool CoveredWithOneSaver(GnomeShell& shell, Seen& seen, std::string& animated,
                         const std::vector<std::string>& expected) {
  const std::vector<Monitor> monitors = shell.Monitors();
  std::vector<std::string> names;
  Box all{0, 0, 0, 0};
  for (const Monitor& m : monitors) {
    names.push_back(m.name);
    // The shot spans from the origin to the farthest monitor edges, 1440x600 for the two monitors
    // above, so every monitor is cut from a single moment.
    all.width = std::max(all.width, m.box.left + m.box.width);
    all.height = std::max(all.height, m.box.top + m.box.height);
  }
  // A monitor list that differs from the expected names clears what was seen and fails this
  // attempt.
  if (!expected.empty() && names != expected) {
    seen = {};
    animated.clear();
    return false;
  }
  const Frame screen = monitors.empty() ? Frame{} : shell.Shot(all);
  const auto shot = [&](const std::string& name) {
    const Box& b = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.name == name; })->box;
    Frame f;
    // A screen smaller than the monitor's box, as an empty shot is, gives an empty frame.
    if (screen.width < b.left + b.width || screen.height < b.top + b.height) return f;
    f.width = b.width;
    f.height = b.height;
    f.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
      // The row starts at (top + y) * screen.width + left in the screen's pixels.
      const auto row = screen.pixels.begin() + static_cast<std::ptrdiff_t>(b.top + y) * screen.width + b.left;
      std::copy(row, row + b.width, f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * b.width);
    }
    return f;
  };
  return CoveredWithOneSaver(names, shot, seen, animated);
}

// --- Helpers in the session -----------------------------------------------------------------

GnomeInput::GnomeInput(GnomeShell& shell) : shell_(shell) {
  if (!shell.Display().empty()) {
    // On Xorg no helper is used: one xdotool query checks that the display can be reached.
    connected_ = XTest({"getmouselocation"});
    return;
  }
  helper_ = std::make_unique<LineProgram>(shell.Command({"/usr/bin/python3", shell.Dir() + "/gnome_shell.py", "input"}),
                                          Process::Setup{{}, false, shell.Dir() + "/input.log"});
  // On Wayland input goes through the helper, which must first report "ready".
  connected_ = helper_->Read() == "ready";
}

bool GnomeInput::XTest(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // xdotool ends once the X server has its events.
  Process run(argv, Process::Setup{{"DISPLAY=" + shell_.Display()}, false, shell_.Dir() + "/input.log"});
  // A call succeeds only when xdotool exits with status 0 within 10 s.
  return run.ExitStatus(10s) == 0;
}

bool GnomeInput::MovePointer(int dx, int dy) {
  if (!connected_) return false;
  // The "--" keeps a negative dx from being read as an option.
  if (!helper_) return XTest({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
  return helper_->Ask("move " + std::to_string(dx) + " " + std::to_string(dy)) == "ok";
}

bool GnomeInput::PressKey(std::uint32_t keysym) {
  if (!connected_) return false;
  if (!helper_) {
    char name[16];
    // The keysym is passed in hex, so XK_a gives "0x61".
    std::snprintf(name, sizeof name, "0x%x", static_cast<unsigned>(keysym));
    return XTest({"key", name});
  }
  return helper_->Ask("key " + std::to_string(keysym)) == "ok";
}

StandInSessionManager::StandInSessionManager(GnomeShell& shell)
    : helper_(shell.Command({"/usr/bin/python3", shell.Dir() + "/session_manager.py"}),
              Process::Setup{{}, false, shell.Dir() + "/session_manager.log"}) {
  // Inhibit and Release return false unless the helper said "ready" here.
  running_ = helper_.Read() == "ready";
}

// Each request succeeds only on its exact reply, "inhibited" or "released".
bool StandInSessionManager::Inhibit() { return running_ && helper_.Ask("inhibit") == "inhibited"; }

bool StandInSessionManager::Release() { return running_ && helper_.Ask("release") == "released"; }

}  // namespace toddle::waylandtest
