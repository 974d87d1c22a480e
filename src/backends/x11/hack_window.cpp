// Finding and making the window the hack draws in.
#include "backends/x11/hack_window.h"

#include <unistd.h>

#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "backends/x11/x_errors.h"

namespace toddle::x11 {

bool WindowExists(Display* display, Window window) {
  if (window == None) return false;
  // A window that has gone makes the request fail with an error; the trap reports it, so the
  // answer is false.
  ErrorTrap trap(display);
  XWindowAttributes a{};
  const Status got = XGetWindowAttributes(display, window, &a);
  return !trap.Failed() && got;
}

namespace {

void MarkAsOurs(Display* display, Window window) {
  XStoreName(display, window, "Toddle");
  char name[] = "toddle", className[] = "Toddle";
  XClassHint hint{name, className};
  XSetClassHint(display, window, &hint);
  // Lets a window manager (and the tests) tie the window to this process.
  const long pid = static_cast<long>(getpid());
  // Xlib takes format-32 property data as an array of long, hence a long for the pid.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

// The server lists the primary first, but may mark a second one primary (its own monitor of
// the primary output beside a client's primary monitor): the first marked is the one.
std::vector<Area> Monitors(Display* display) {
  std::vector<Area> areas;
  int event = 0, error = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5 or later; an older server, or none, leaves the list empty and
  // falls to the whole screen below.
  if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    bool primary = false;
    // True asks for the active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      // Monitors without a size are skipped.
      if (m.width <= 0 || m.height <= 0) continue;
      const Area a{m.x, m.y, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height)};
      // Only the first monitor marked primary goes to the front; later marked ones keep their
      // order: A, B (primary), C (primary) gives B, A, C.
      if (m.primary && !primary) {
        areas.insert(areas.begin(), a);
        primary = true;
      } else {
        areas.push_back(a);
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  // This keeps the list from ever being empty, so front() always has an element.
  if (areas.empty()) {
    const int screen = DefaultScreen(display);
    areas.push_back({0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                     static_cast<unsigned>(DisplayHeight(display, screen))});
  }
  return areas;
}

Cursor InvisibleCursor(Display* display, Window window) {
  // One zero byte is a 1x1 bitmap with no bit set; as both source and mask it shows no pixel.
  const char empty = 0;
  const Pixmap blank = XCreateBitmapFromData(display, window, &empty, 1, 1);
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
  // The server keeps what the cursor needs, so the pixmap can go at once.
  XFreePixmap(display, blank);
  return cursor;
}

Window CreateCover(Display* display, const Area& a, Cursor cursor) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager from placing, framing or stacking the cover.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.border_pixel = BlackPixel(display, screen);
  attributes.cursor = cursor;
  const Window w = XCreateWindow(display, RootWindow(display, screen), a.x, a.y, a.width, a.height, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWCursor, &attributes);
  MarkAsOurs(display, w);
  return w;
}

// Monitors returns the primary first, so the animated window covers the primary monitor.
Covers CreateCovers(Display* display) { return {CreateCover(display, Monitors(display).front(), None)}; }

Window CreateOwnWindow(Display* display) {
  const int screen = DefaultScreen(display);
  // Capped by the screen: on 1024x768 it is 800x600, on 640x480 it is 640x480.
  const unsigned width = static_cast<unsigned>(std::min(800, DisplayWidth(display, screen)));
  const unsigned height = static_cast<unsigned>(std::min(600, DisplayHeight(display, screen)));
  const unsigned long black = BlackPixel(display, screen);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, black, black);

  MarkAsOurs(display, window);
  // With WM_DELETE_WINDOW the window manager sends a ClientMessage to close the window, rather
  // than cutting the connection.
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  return window;
}

}  // namespace toddle::x11
