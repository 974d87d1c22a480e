// The key table.
#include "host/x11/keys.h"

namespace toddle::x11 {

// Bit 1 is Shift, 2 Control, 4 Alt (Mod1); for example, Shift and Control held together give 3.
std::int16_t ShiftOf(unsigned state) {
  return static_cast<std::int16_t>(((state & ShiftMask) ? 1 : 0) | ((state & ControlMask) ? 2 : 0) |
                                   ((state & Mod1Mask) ? 4 : 0));
}

// Bit 1 is the left button, 2 the right, 4 the middle; X numbers the right button 3, hence the
// swapped order.
std::int16_t ButtonsOf(unsigned state) {
  return static_cast<std::int16_t>(((state & Button1Mask) ? 1 : 0) | ((state & Button3Mask) ? 2 : 0) |
                                   ((state & Button2Mask) ? 4 : 0));
}

// Letters of either case give the upper-case code, so XK_q gives 'Q' (81); digits give their
// characters; a key not in the table gives 0.
std::int16_t KeyCodeOf(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<std::int16_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<std::int16_t>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<std::int16_t>('0' + (sym - XK_0));
  struct Pair {
    KeySym sym;
    std::int16_t code;
  };
  static constexpr Pair kKeys[] = {
      {XK_BackSpace, 8}, {XK_Tab, 9},      {XK_Return, 13},    {XK_Shift_L, 16}, {XK_Shift_R, 16},
      {XK_Control_L, 17}, {XK_Control_R, 17}, {XK_Alt_L, 18},   {XK_Alt_R, 18},   {XK_Escape, 27},
      {XK_space, 32},    {XK_Left, 37},    {XK_Up, 38},        {XK_Right, 39},   {XK_Down, 40},
  };
  for (const Pair& k : kKeys) {
    if (k.sym == sym) return k.code;
  }
  return 0;
}

}  // namespace toddle::x11
