// The desktop's display scale on X11: the Xft.dpi resource that desktops set in the server's
// resource database (192 at 200 %).
#pragma once

#include "backends/x11/xlib.h"

#include <optional>
#include <string>

namespace toddle::x11 {

// Xft.dpi as the connection's resource database gave it when the display was opened,
// rounded; 96 when it is absent, unreadable or out of 24..2400.
int DesktopDpi(Display* display);

// The same rule for the resource database's text (the X resource file format).
int DpiFromResources(const char* resources);

}  // namespace toddle::x11
