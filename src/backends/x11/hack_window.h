// The windows the hack can draw in, found or made before the platform starts.
#pragma once

#include "backends/x11/xlib.h"

#include <vector>

namespace toddle::x11 {

// Whether `window` names a window on `display` now.
bool WindowExists(Display* display, Window window);

// The windows that cover every monitor (RandR's monitors; the whole screen where it lists
// none): override-redirect, black, over everything. `animated` is the primary monitor's (else
// the first's), where the saver draws; `others` only hold the black, which the server paints,
// and hide the pointer. All are mapped but `animated`, which the platform shows.
struct Covers {
  Window animated = None;
  std::vector<Window> others;
};
Covers CreateCovers(Display* display);

// The hack's own window, as a hack run by hand opens one: 800 x 600 (less on a smaller
// screen), black, titled "Toddle", closable by the window manager; not mapped yet.
Window CreateOwnWindow(Display* display);

}  // namespace toddle::x11
