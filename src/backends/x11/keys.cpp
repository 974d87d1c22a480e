// X11 key and pointer state to the forms' terms: the modifier bits, the pressed buttons and
// the key code of a keysym.
#include "backends/x11/keys.h"

#include "backends/software/keysyms.h"

namespace toddle::x11 {

std::int16_t ShiftOf(unsigned state) {
  return static_cast<std::int16_t>(((state & ShiftMask) ? 1 : 0) | ((state & ControlMask) ? 2 : 0) |
                                   ((state & Mod1Mask) ? 4 : 0));
}

std::int16_t ButtonsOf(unsigned state) {
  return static_cast<std::int16_t>(((state & Button1Mask) ? 1 : 0) | ((state & Button3Mask) ? 2 : 0) |
                                   ((state & Button2Mask) ? 4 : 0));
}

std::int16_t KeyCodeOf(KeySym sym) { return software::KeyCodeOfKeysym(static_cast<std::uint32_t>(sym)); }

}  // namespace toddle::x11
