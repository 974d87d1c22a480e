// Finding and making the window the hack draws in.
#include "backends/x11/hack_window.h"

#include <unistd.h>

#include <algorithm>

#include "backends/x11/x_errors.h"

namespace toddle::x11 {

bool WindowExists(Display* display, Window window) {
  if (window == None) return false;
  ErrorTrap trap(display);
  XWindowAttributes a{};
  const Status got = XGetWindowAttributes(display, window, &a);
  return !trap.Failed() && got;
}

Window CreateOwnWindow(Display* display) {
  const int screen = DefaultScreen(display);
  const unsigned width = static_cast<unsigned>(std::min(800, DisplayWidth(display, screen)));
  const unsigned height = static_cast<unsigned>(std::min(600, DisplayHeight(display, screen)));
  const unsigned long black = BlackPixel(display, screen);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, black, black);

  XStoreName(display, window, "Toddle");
  char name[] = "toddle", className[] = "Toddle";
  XClassHint hint{name, className};
  XSetClassHint(display, window, &hint);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  // Lets a window manager (and the tests) tie the window to this process.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  return window;
}

}  // namespace toddle::x11
