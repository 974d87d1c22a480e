// The covers of every monitor, kept in step with the server's events.
#include "backends/x11/monitor_covers.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace toddle::x11 {

MonitorCovers::MonitorCovers(Display* display, Window animated)
    : display_(display),
      animated_(animated),
      root_(DefaultRootWindow(display)),
      invisible_(InvisibleCursor(display, animated)) {
  int error = 0;
  if (XRRQueryExtension(display_, &eventBase_, &error)) {
    XRRSelectInput(display_, root_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  } else {
    eventBase_ = -1;
  }
  // The root window's own changes: its size, and the monitors clients define (see IsChange).
  // Nothing else of this connection selects events on the root.
  XSelectInput(display_, root_, StructureNotifyMask);
  Follow();
}

MonitorCovers::~MonitorCovers() {
  for (const Cover& c : black_) XDestroyWindow(display_, c.window);
  XFreeCursor(display_, invisible_);
}

void MonitorCovers::Show() {
  shown_ = true;
  for (const Cover& c : black_) XMapWindow(display_, c.window);
  XRaiseWindow(display_, animated_);
}

bool MonitorCovers::IsChange(XEvent& e) {
  if (e.type == ConfigureNotify && e.xconfigure.window == root_) {
    if (eventBase_ >= 0) XRRUpdateConfiguration(&e);
    return true;
  }
  if (eventBase_ < 0) return false;
  if (e.type == eventBase_ + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&e);
    return true;
  }
  return e.type == eventBase_ + RRNotify;
}

void MonitorCovers::Follow() {
  const std::vector<Area> monitors = Monitors(display_);
  if (monitors == monitors_) return;
  const Area primary = monitors.front();
  const bool moved = monitors_.empty() || monitors_.front() != primary;
  monitors_ = monitors;

  // Every other monitor black, once each (two monitors may show the same place), and none
  // under the animated window.
  std::vector<Area> wanted;
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    if (monitors[i] != primary && std::find(wanted.begin(), wanted.end(), monitors[i]) == wanted.end()) {
      wanted.push_back(monitors[i]);
    }
  }
  // New covers first, then the animated window on the primary above them all, and only then
  // the old covers go: no monitor shows the desktop in between.
  std::vector<Cover> kept, gone;
  for (const Cover& c : black_) {
    (std::find(wanted.begin(), wanted.end(), c.area) != wanted.end() ? kept : gone).push_back(c);
  }
  for (const Area& a : wanted) {
    if (std::any_of(kept.begin(), kept.end(), [&](const Cover& c) { return c.area == a; })) continue;
    const Window w = CreateCover(display_, a, invisible_);
    if (shown_) XMapWindow(display_, w);
    kept.push_back({a, w});
  }
  if (moved) XMoveResizeWindow(display_, animated_, primary.x, primary.y, primary.width, primary.height);
  if (shown_) XRaiseWindow(display_, animated_);
  for (const Cover& c : gone) XDestroyWindow(display_, c.window);
  black_ = std::move(kept);
}

}  // namespace toddle::x11
