// The windows the hack can draw in, found or made before the platform starts.
#pragma once

#include "backends/x11/xlib.h"

namespace toddle::x11 {

// Whether `window` names a window on `display` now.
bool WindowExists(Display* display, Window window);

// The hack's own window, as a hack run by hand opens one: 800 x 600 (less on a smaller
// screen), black, titled "Toddle", closable by the window manager; not mapped yet.
Window CreateOwnWindow(Display* display);

}  // namespace toddle::x11
