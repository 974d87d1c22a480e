// Keys in the model's terms for the backends that name keys by keysym (X11 and Wayland share
// one numbering): the Windows key code that the KeyDown handler takes.
#pragma once

#include <cstdint>

namespace toddle::software {

// Letters, digits and the common keys; 0 for the rest (any key still ends the saver).
std::int16_t KeyCodeOfKeysym(std::uint32_t keysym);

}  // namespace toddle::software
