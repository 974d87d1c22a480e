// Twips geometry and colours shared by the element model and its backends.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace toddle::model {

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

// Pixel edges are kept within +-kPixelEdgeLimit. No display comes near it, and within it the
// distance between two edges, and an edge plus such a distance, always fit in an int.
inline constexpr int kPixelEdgeLimit = std::numeric_limits<int>::max() / 2;

// A coordinate in pixels brought within the limit; not a number counts as 0.
inline double ClampToPixelRange(double pixels) {
  if (std::isnan(pixels)) return 0;
  return std::clamp(pixels, -static_cast<double>(kPixelEdgeLimit), static_cast<double>(kPixelEdgeLimit));
}

// The rectangle between the edges left and right, top and bottom, each brought within the
// limit. A right edge before the left one gives a negative width (the same for the height).
inline RectPx RectFromEdges(long long left, long long top, long long right, long long bottom) {
  auto edge = [](long long e) {
    return static_cast<int>(std::clamp<long long>(e, -kPixelEdgeLimit, kPixelEdgeLimit));
  };
  const int l = edge(left), t = edge(top);
  return {l, t, edge(right) - l, edge(bottom) - t};
}

// Whole-pixel rectangle helpers (width or height 0 is empty). Right and bottom edges are
// formed in 64 bits: a rectangle given from elsewhere may reach past the int range; the results
// are brought within the pixel edge limit.
inline bool IsEmpty(const RectPx& r) { return r.width <= 0 || r.height <= 0; }
inline long long RightEdge(const RectPx& r) { return static_cast<long long>(r.left) + r.width; }
inline long long BottomEdge(const RectPx& r) { return static_cast<long long>(r.top) + r.height; }

inline RectPx Intersect(const RectPx& a, const RectPx& b) {
  const RectPx r = RectFromEdges(std::max(a.left, b.left), std::max(a.top, b.top),
                                 std::min(RightEdge(a), RightEdge(b)), std::min(BottomEdge(a), BottomEdge(b)));
  if (IsEmpty(r)) return {r.left, r.top, 0, 0};
  return r;
}

// The smallest rectangle holding both.
inline RectPx Union(const RectPx& a, const RectPx& b) {
  if (IsEmpty(a)) return RectFromEdges(b.left, b.top, RightEdge(b), BottomEdge(b));
  if (IsEmpty(b)) return RectFromEdges(a.left, a.top, RightEdge(a), BottomEdge(a));
  return RectFromEdges(std::min(a.left, b.left), std::min(a.top, b.top), std::max(RightEdge(a), RightEdge(b)),
                       std::max(BottomEdge(a), BottomEdge(b)));
}

// Drawing rounds twips to whole pixels; edges are rounded, so adjacent rectangles stay adjacent.
// A box far off any display (or not a number) stops at the pixel edge limit.
inline RectPx ToPixels(const RectF& r, float tppX, float tppY) {
  auto edge = [](float pixels) { return std::llround(ClampToPixelRange(pixels)); };
  return RectFromEdges(edge(r.left / tppX), edge(r.top / tppY), edge((r.left + r.width) / tppX),
                       edge((r.top + r.height) / tppY));
}

// The box a rectangle is drawn in: rounded as above, a negative width or height drawn as none.
inline RectPx PixelBox(const RectF& r, const ScreenMetrics& screen) {
  RectPx box = ToPixels(r, screen.twipsPerPixelX, screen.twipsPerPixelY);
  if (box.width < 0) box.width = 0;
  if (box.height < 0) box.height = 0;
  return box;
}

// A length in pixels as twips: the product formed in double precision, stored in the
// single-precision property.
inline float PixelsToTwips(double pixels, float twipsPerPixel) {
  return static_cast<float>(pixels * static_cast<double>(twipsPerPixel));
}

}  // namespace toddle::model
