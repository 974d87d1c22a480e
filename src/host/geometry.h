// Twips geometry and colours shared by the element model and its backends.
#pragma once

#include <cmath>
#include <cstdint>

namespace toddle::host {

inline constexpr float kTwipsPerInch = 1440.0f;

// A rectangle in twips, held exactly as written (single precision, like every property).
struct RectF {
  float left = 0, top = 0, width = 0, height = 0;
  bool operator==(const RectF& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
  bool operator!=(const RectF& o) const { return !(*this == o); }
};

// A rectangle in whole pixels.
struct RectPx {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const RectPx& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The screen as the model sees it. Width and height are in twips.
struct ScreenMetrics {
  float width = 0, height = 0;
  float twipsPerPixelX = 15, twipsPerPixelY = 15;
};

// A size in pixels: whole display pixels (any difference of two 32-bit coordinates is exact),
// or the model's pixels on a scaled display, which may be fractional.
struct SizePx {
  double width = 0, height = 0;
  bool operator==(const SizePx& o) const { return width == o.width && height == o.height; }
};

// Drawing rounds twips to whole pixels; edges are rounded, so adjacent rectangles stay adjacent.
inline RectPx ToPixels(const RectF& r, float tppX, float tppY) {
  const long l = std::lround(r.left / tppX), t = std::lround(r.top / tppY);
  const long rr = std::lround((r.left + r.width) / tppX), b = std::lround((r.top + r.height) / tppY);
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(rr - l), static_cast<int>(b - t)};
}

// The box a rectangle is drawn in: rounded as above, a negative width or height drawn as none.
inline RectPx PixelBox(const RectF& r, const ScreenMetrics& screen) {
  RectPx box = ToPixels(r, screen.twipsPerPixelX, screen.twipsPerPixelY);
  if (box.width < 0) box.width = 0;
  if (box.height < 0) box.height = 0;
  return box;
}

// The whole screen in pixels.
inline RectPx ScreenBox(const ScreenMetrics& screen) {
  return {0, 0, static_cast<int>(screen.width / screen.twipsPerPixelX),
          static_cast<int>(screen.height / screen.twipsPerPixelY)};
}

// A length in pixels as twips: the product formed in double precision, stored in the
// single-precision property.
inline float PixelsToTwips(double pixels, float twipsPerPixel) {
  return static_cast<float>(pixels * static_cast<double>(twipsPerPixel));
}

}  // namespace toddle::host
