// The windows the hack can draw in, found or made before the platform starts, and the monitors
// and covers the platform keeps in step with RandR while the saver covers them.
#pragma once

#include "backends/x11/xlib.h"

#include <vector>

namespace toddle::x11 {

// Whether `window` names a window on `display` now.
bool WindowExists(Display* display, Window window);

// A monitor's place on the screen, in pixels.
struct Area {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  bool operator==(const Area& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator!=(const Area& o) const { return !(*this == o); }
};

// The monitors as RandR lists them now, the primary first (the first one the server marks
// primary, else the first listed); the whole screen where RandR lists none.
std::vector<Area> Monitors(Display* display);

// The window the saver draws in when it covers the monitors itself (`animated`): a cover on the
// primary monitor, not mapped yet. The platform shows it, covers every other monitor beside it
// and follows the monitors as they change (monitor_covers.h).
struct Covers {
  Window animated = None;
};
Covers CreateCovers(Display* display);

// A cover: an override-redirect black window over `area`, over everything once mapped, marked
// as this process's, showing `cursor` (None: the parent's); not mapped.
Window CreateCover(Display* display, const Area& area, Cursor cursor);
// A cursor with no visible pixel, made for `window`'s screen; the caller frees it.
Cursor InvisibleCursor(Display* display, Window window);

// The hack's own window, as a hack run by hand opens one: 800 x 600 (less on a smaller
// screen), black, titled "Toddle", closable by the window manager; not mapped yet.
Window CreateOwnWindow(Display* display);

}  // namespace toddle::x11
