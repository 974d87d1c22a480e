// Keysyms (shared by X11 and xkbcommon) to the key codes the forms' handlers see: letters
// and digits as their upper-case characters, and the few named keys the forms know.
#include "backends/software/keysyms.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace toddle::software {

std::int16_t KeyCodeOfKeysym(std::uint32_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return static_cast<std::int16_t>('A' + (sym - XKB_KEY_a));
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return static_cast<std::int16_t>('A' + (sym - XKB_KEY_A));
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return static_cast<std::int16_t>('0' + (sym - XKB_KEY_0));
  struct Pair {
    std::uint32_t sym;
    std::int16_t code;
  };
  static constexpr Pair kKeys[] = {
      {XKB_KEY_BackSpace, 8},  {XKB_KEY_Tab, 9},        {XKB_KEY_Return, 13}, {XKB_KEY_Shift_L, 16},
      {XKB_KEY_Shift_R, 16},   {XKB_KEY_Control_L, 17}, {XKB_KEY_Control_R, 17}, {XKB_KEY_Alt_L, 18},
      {XKB_KEY_Alt_R, 18},     {XKB_KEY_Escape, 27},    {XKB_KEY_space, 32},  {XKB_KEY_Left, 37},
      {XKB_KEY_Up, 38},        {XKB_KEY_Right, 39},     {XKB_KEY_Down, 40},
  };
  for (const Pair& k : kKeys) {
    if (k.sym == sym) return k.code;
  }
  return 0;
}

}  // namespace toddle::software
