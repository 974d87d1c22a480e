// X key and modifier states in the model's terms: the Windows key codes and the Shift argument
// that the KeyDown and MouseMove handlers take.
#pragma once

#include "backends/x11/xlib.h"

#include <cstdint>

namespace toddle::x11 {

// 1 Shift, 2 Ctrl, 4 Alt.
std::int16_t ShiftOf(unsigned state);
// 1 left, 2 right, 4 middle, as the buttons held during a move.
std::int16_t ButtonsOf(unsigned state);
// The Windows key code of an X key: letters, digits and the common keys; 0 for the rest (any
// key still ends the saver).
std::int16_t KeyCodeOf(KeySym sym);

}  // namespace toddle::x11
