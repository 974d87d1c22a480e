// toddle: the saver for Linux desktops. As a hack for the X11 screen-saver daemon it draws in
// the window the daemon names (or the root window), or in a window of its own; in a Wayland
// session, started by an idle daemon, it covers every output. Reads the options, picks the
// display system, and runs the program there until SIGTERM, SIGINT, the window's end or (in
// its own window or on Wayland) input ends it.
#include "backends/x11/xlib.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/hack/options.h"
#include "backends/software/ending_signals.h"
#include "backends/x11/hack_window.h"
#include "backends/x11/x11_platform.h"
#include "backends/x11/x_errors.h"
#include "program/startup/module1.h"
#ifdef TODDLE_HAS_WAYLAND
#include "backends/wayland/wayland_platform.h"
#endif
#ifdef TODDLE_HAS_IDLE
#include <unistd.h>

#include "idle/autostart.h"
#endif

namespace {

using toddle::hack::Options;

int Usage(const std::string& problem) {
  std::fprintf(stderr, "toddle: %s; %s\n", problem.c_str(), toddle::hack::kUsage);
  return 1;
}

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The window the daemon made for the hacks, else the root window.
Window VirtualRoot(Display* display) {
  const char* named = std::getenv("XSCREENSAVER_WINDOW");
  if (named) {
    const auto id = toddle::hack::ParseWindowId(named);
    if (id && toddle::x11::WindowExists(display, *id)) return *id;
  }
  return DefaultRootWindow(display);
}

// The saver on the X display. None when the display cannot be opened (`problem` says why).
std::optional<int> RunOnX11(const Options& options, toddle::software::EndingSignals& signals, std::string& problem) {
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str()));
  if (!display) {
    const std::string name = XDisplayName(options.display.c_str());
    problem = name.empty() ? "no display: DISPLAY is not set and --display names none"
                           : "cannot open display '" + name + "'";
    return std::nullopt;
  }
  toddle::x11::InstallErrorHandlers();

  toddle::x11::Target target;
  switch (options.where) {
    case Options::Where::OwnWindow:
      if (options.fullscreen) {
        // The primary monitor's window; the platform covers the others and follows them.
        target = {toddle::x11::CreateCovers(display.get()).animated, true, true};
      } else {
        target = {toddle::x11::CreateOwnWindow(display.get()), true};
      }
      break;
    case Options::Where::VirtualRoot: target = {VirtualRoot(display.get()), false}; break;
    case Options::Where::Window:
      if (!toddle::x11::WindowExists(display.get(), options.window)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", options.window);
        return Usage(std::string("no window ") + id);
      }
      target = {options.window, false};
      break;
  }

  // The daemon runs a hack to save the screen: the saver's request, always.
  toddle::x11::X11Platform platform(display.get(), target, signals);
  platform.SetCommandLine(u"/s");
  if (options.hold) platform.HoldOnInput();
  toddle::program::ProgramRun run;
  return platform.Run();
}

#ifdef TODDLE_HAS_WAYLAND
struct Disconnect {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
#endif

// The saver on the Wayland session's outputs. None when there is no session to connect to, or
// its compositor lacks what the saver needs (`problem` says why).
std::optional<int> RunOnWayland(const Options& options, toddle::software::EndingSignals& signals,
                                std::string& problem) {
#ifdef TODDLE_HAS_WAYLAND
  std::unique_ptr<wl_display, Disconnect> display(wl_display_connect(nullptr));
  if (!display) {
    problem = "cannot connect to the Wayland session";
    return std::nullopt;
  }
  auto platform = std::make_unique<toddle::wayland::WaylandPlatform>(display.get(), signals);
  if (!platform->Usable(&problem)) return std::nullopt;
  // An idle daemon runs it to save the screen.
  platform->SetCommandLine(u"/s");
  if (options.hold) platform->HoldOnInput();
  toddle::program::ProgramRun run;
  return platform->Run();
#else
  (void)options;
  (void)signals;
  problem = "built without Wayland";
  return std::nullopt;
#endif
}

#ifdef TODDLE_HAS_IDLE
toddle::idle::WatcherChoice ChoiceOf(const Options& options, unsigned seconds) {
  toddle::idle::WatcherChoice choice;
  choice.delaySeconds = seconds;
  choice.x11Only = options.backend == Options::Backend::X11;
  choice.waylandOnly = options.backend == Options::Backend::Wayland;
  choice.display = options.display;
  choice.lock = options.lock;
  return choice;
}

// toddle --idle: the process becomes the idle watcher, a small program of its own, which runs
// this one as the saver.
int BecomeIdleWatcher(const Options& options) {
  std::vector<std::string> args =
      toddle::idle::WatcherCommand(toddle::idle::ThisProgram(), ChoiceOf(options, *options.idleSeconds));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(args[0].c_str(), argv.data());
  std::fprintf(stderr, "toddle: cannot run the idle watcher %s\n", args[0].c_str());
  return 1;
}

// What turning on or off did, said on standard output (or on standard error, with status 1,
// when it failed).
int Say(const toddle::idle::SwitchOutcome& outcome) {
  std::fprintf(outcome.ok() ? stdout : stderr, "%s\n", toddle::hack::SwitchWords(outcome).c_str());
  return outcome.ok() ? 0 : 1;
}

// toddle --settings: the settings window, a program of its own beside the watcher, on the
// display system and display the options name.
int OpenSettings(const Options& options) {
  if (options.backend != Options::Backend::Auto) {
    setenv("GDK_BACKEND", options.backend == Options::Backend::X11 ? "x11" : "wayland", 1);
  }
  if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
  const std::string watcher = toddle::idle::WatcherProgram(toddle::idle::ThisProgram());
  std::string settings = watcher.substr(0, watcher.rfind('/') + 1) + "toddle-settings";
  char* argv[] = {settings.data(), nullptr};
  execv(settings.c_str(), argv);
  std::fprintf(stderr, "toddle: cannot run the settings window %s\n", settings.c_str());
  return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const auto options = toddle::hack::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), problem);
  if (!options) return Usage(problem);
  if (options->help) {
    std::fputs(toddle::hack::kHelp, stdout);
    return 0;
  }

#ifdef TODDLE_HAS_IDLE
  const bool x11Only = options->backend == Options::Backend::X11;
  if (options->idleSeconds) return BecomeIdleWatcher(*options);
  if (options->settings) return OpenSettings(*options);
  if (options->autostartSeconds) {
    return Say(toddle::idle::TurnOn(toddle::idle::ThisProgram(), ChoiceOf(*options, *options->autostartSeconds)));
  }
  if (options->autostartOff) return Say(toddle::idle::TurnOff(x11Only, options->display));
#else
  if (options->idleSeconds || options->autostartSeconds || options->autostartOff || options->settings) {
    return Usage("built without the idle watcher");
  }
#endif

  // Blocks of 64 KiB and more (a large paint's canvas, a big picture) come from the system
  // and go back to it when freed. Left to itself, the allocator raises that limit each time
  // such a block is freed, and later ones of that size come from the heap, whose freed memory
  // the system may never see again: a saver that runs for hours would keep its largest paint.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);

  // First, so that SIGTERM ends the process quietly from here on, whatever the display does.
  toddle::software::EndingSignals signals;
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  for (const Options::Backend backend : toddle::hack::ChooseBackends(*options, set("XSCREENSAVER_WINDOW"), set("WAYLAND_DISPLAY"))) {
    const std::optional<int> status =
        backend == Options::Backend::Wayland ? RunOnWayland(*options, signals, problem) : RunOnX11(*options, signals, problem);
    if (status) return *status;
  }
  std::fprintf(stderr, "toddle: %s\n", problem.c_str());
  return 1;
}
