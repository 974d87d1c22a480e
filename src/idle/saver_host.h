// Who shows Toddle when this session is idle: Toddle's own idle watcher, or another screen
// saver that runs Toddle as one of its hacks (and then its settings choose Toddle and its
// delay). One rule, used by the watcher (which refuses to run beside another), by toddle
// --autostart (through the watcher's check) and by the settings window.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace toddle::idle {

enum class SaverHost {
  kToddle,     // nobody else: Toddle's own watcher can show it
  kMateSaver,  // MATE's screen saver (its name on the session bus, org.mate.ScreenSaver)
  kX11Daemon,  // the X11 screen-saver daemon (its version on a window of the root)
};

// MATE's screen saver's name on the session bus.
constexpr const char* kMateSaverName = "org.mate.ScreenSaver";

// The rule: both other savers show hacks on X11 only; the X11 daemon's mark on the display
// wins (it draws, whoever else runs).
SaverHost HostOf(bool wayland, bool mateSaverOnBus, bool daemonOnDisplay);

// Whether the X11 screen-saver daemon watches the display of `c`: it marks one of the root's
// children with its version (_SCREENSAVER_VERSION).
bool X11DaemonOnDisplay(xcb_connection_t* c);

// The answer for this session, asked of the session bus and of the X display (`display`,
// else DISPLAY) directly: Toddle's own watcher when the session is Wayland's (WatchesWayland)
// or nothing can be asked. A bus round trip and a few of the X server's, each bounded.
SaverHost WhoShowsToddle(bool x11Only = false, const std::string& display = std::string());

}  // namespace toddle::idle
