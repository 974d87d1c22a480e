// Input for the Wayland tests on KWin, through its fake-input protocol
// (org_kde_kwin_fake_input): a pointer and a keyboard of the tests' own, whose events KWin
// handles as a real device's, so that they reach the surface under the pointer or in focus and
// count as the user's activity.
//
//   toddle_kwin_input            (commands on standard input, one a line)
//     move X Y     the pointer to X, Y (logical pixels over all outputs)
//     click        a press and release of the left button
//     key CODE     a press and release of the key of that evdev code
// After each command it prints "ok" once KWin has handled it, or "failed". It stays connected
// until its input ends: KWin's device lives as long as the connection, and a seat that loses
// its last keyboard tells its clients so.
//
// KWin offers the protocol only to programs that a desktop file lists it for
// (X-KDE-Wayland-Interfaces), found by the program's path; tools/wayland/kwin.sh --trust
// writes that file. Run it as the session's user, so that KWin can read its path.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* input = nullptr;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  // Version 4: absolute positions and keys.
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4 && !input) {
    input = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "toddle_kwin_input: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!input) {
    std::fprintf(stderr, "toddle_kwin_input: KWin offers this program no org_kde_kwin_fake_input 4\n");
    return 1;
  }
  // KWin takes input from a client that says who it is and why.
  org_kde_kwin_fake_input_authenticate(input, "toddle tests", "input for the tests");
  std::cout << (wl_display_roundtrip(display) >= 0 ? "ready" : "failed") << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    bool known = true;
    if (int x, y; command == "move" && words >> x >> y) {
      org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(x), wl_fixed_from_int(y));
    } else if (command == "click") {
      org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      org_kde_kwin_fake_input_button(input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (std::uint32_t key; command == "key" && words >> key) {
      org_kde_kwin_fake_input_keyboard_key(input, key, WL_KEYBOARD_KEY_STATE_PRESSED);
      org_kde_kwin_fake_input_keyboard_key(input, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else {
      known = false;
    }
    std::cout << (known && wl_display_roundtrip(display) >= 0 ? "ok" : "failed") << std::endl;
  }
  org_kde_kwin_fake_input_destroy(input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
