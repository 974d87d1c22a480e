// Who shows Toddle in this session.
#include "idle/saver_host.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>

#include "idle/single_instance.h"

namespace toddle::idle {
namespace {

// Whether `name` has an owner on the user's session bus; false where the bus cannot be asked.
bool OnSessionBus(const char* name) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  // A bus that does not answer in this time counts as one without the name.
  sd_bus_set_method_call_timeout(bus, 2 * 1000 * 1000);
  sd_bus_message* reply = nullptr;
  int owned = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         nullptr, &reply, "s", name) >= 0) {
    if (sd_bus_message_read(reply, "b", &owned) < 0) owned = 0;
  }
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return owned != 0;
}

}  // namespace

SaverHost HostOf(bool wayland, bool mateSaverOnBus, bool daemonOnDisplay) {
  if (wayland) return SaverHost::kToddle;
  if (daemonOnDisplay) return SaverHost::kX11Daemon;
  return mateSaverOnBus ? SaverHost::kMateSaver : SaverHost::kToddle;
}

bool X11DaemonOnDisplay(xcb_connection_t* c) {
  const char name[] = "_SCREENSAVER_VERSION";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t version = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(atom);
  if (version == XCB_ATOM_NONE) return false;
  bool found = false;
  for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem && !found; xcb_screen_next(&roots)) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, roots.data->root), nullptr);
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      // A window that goes meanwhile answers with an error, which is no property.
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          c, xcb_get_property(c, 0, children[i], version, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
      found = p && p->type != XCB_ATOM_NONE;
      std::free(p);
    }
    std::free(tree);
  }
  return found;
}

SaverHost WhoShowsToddle(bool x11Only, const std::string& display) {
  if (WatchesWayland(x11Only)) return SaverHost::kToddle;
  bool daemon = false;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (c && !xcb_connection_has_error(c)) daemon = X11DaemonOnDisplay(c);
  if (c) xcb_disconnect(c);
  return HostOf(false, OnSessionBus(kMateSaverName), daemon);
}

}  // namespace toddle::idle
