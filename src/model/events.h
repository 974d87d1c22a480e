// Input events, decoded at the backend's edge: positions and sizes are already twips of the
// client area.
#pragma once

#include <cstdint>

namespace toddle::model {

struct KeyEvent {
  std::int16_t keyCode = 0;
  std::int16_t shift = 0;
};

struct MouseEvent {
  std::int16_t button = 0;
  std::int16_t shift = 0;
  float x = 0;  // twips
  float y = 0;  // twips
};

// The window's client area changed size; the new size in twips.
struct ResizeEvent {
  float width = 0;
  float height = 0;
};

}  // namespace toddle::model
