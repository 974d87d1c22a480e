// toddle: the saver as a hack for the X11 screen-saver daemon. Reads the options, finds or
// makes the window to draw in, and runs the program on the X11 platform until SIGTERM,
// SIGINT, the window's end or (in its own window) input ends it.
#include "host/x11/xlib.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/hack/options.h"
#include "host/host_services.h"
#include "host/software/ending_signals.h"
#include "host/x11/hack_window.h"
#include "host/x11/x11_platform.h"
#include "host/x11/x_errors.h"
#include "startup/module1.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const auto options = toddle::hack::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), problem);
  if (!options) return Usage(problem);
  if (options->help) {
    std::fputs(toddle::hack::kHelp, stdout);
    return 0;
  }

  // First, so that SIGTERM ends the process quietly from here on, whatever the display does.
  toddle::host::EndingSignals signals;
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(options->display.empty() ? nullptr : options->display.c_str()));
  if (!display) {
    const std::string name = XDisplayName(options->display.c_str());
    std::fprintf(stderr, "toddle: %s\n",
                 name.empty() ? "no display: DISPLAY is not set and --display names none"
                              : ("cannot open display '" + name + "'").c_str());
    return 1;
  }
  toddle::x11::InstallErrorHandlers();

  toddle::x11::Target target;
  switch (options->where) {
    case Options::Where::OwnWindow:
      target = {toddle::x11::CreateOwnWindow(display.get()), true};
      break;
    case Options::Where::VirtualRoot: target = {VirtualRoot(display.get()), false}; break;
    case Options::Where::Window:
      if (!toddle::x11::WindowExists(display.get(), options->window)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", options->window);
        return Usage(std::string("no window ") + id);
      }
      target = {options->window, false};
      break;
  }

  // The daemon runs a hack to save the screen: the saver's request, always.
  toddle::host::RequestOnlyHost daemon(u"/s");
  toddle::x11::X11Platform platform(display.get(), target, signals);
  platform.UseHost(daemon);
  toddle::ProgramRun run;
  return platform.Run();
}
