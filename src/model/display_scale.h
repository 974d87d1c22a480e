// The display's own pixels against the model's. The forms always see the layout they were
// designed for: 15 twips per pixel, the screen's size in those (96-DPI) pixels. A backend whose
// display runs at another scale draws there: a rectangle in twips goes to the display's pixels
// at the display's DPI, each edge rounded on its own (so neighbours that share an edge on the
// form share it on the display: no gap, no overlap), and pictures are drawn from the render
// made for the nearest scale at or above the display's.
#pragma once

#include <cmath>
#include <initializer_list>

#include "model/geometry.h"

namespace toddle::model {

inline constexpr int kDesignDpi = 96;
inline constexpr float kDesignTwipsPerPixel = kTwipsPerInch / kDesignDpi;  // 15

// Twips per display pixel at `dpi` (10 at 144 DPI, 7.5 at 192).
inline float DisplayTwipsPerPixel(int dpi) { return kTwipsPerInch / static_cast<float>(dpi > 0 ? dpi : kDesignDpi); }

// A form rectangle in the display's pixels at `dpi`.
inline RectPx ToDisplay(const RectF& twips, int dpi) {
  const float tpp = DisplayTwipsPerPixel(dpi);
  return PixelBox(twips, {0, 0, tpp, tpp});
}

// A length in the display's pixels as the model's (96-DPI) pixels; fractional where the scale
// does not divide it.
inline double ToDesignPixels(double displayPixels, int dpi) {
  return displayPixels * kDesignDpi / (dpi > 0 ? dpi : kDesignDpi);
}

// The render to draw a picture from: the smallest scale among `available` (ascending, 1 first)
// at or above the display's; the largest when the display's is above them all.
inline int RenderScaleFor(int dpi, std::initializer_list<int> available) {
  int chosen = 1;
  for (int scale : available) {
    chosen = scale;
    if (scale * kDesignDpi >= dpi) break;
  }
  return chosen;
}

}  // namespace toddle::model
