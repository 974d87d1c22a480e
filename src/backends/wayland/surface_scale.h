// A surface's scale, buffer pixels per surface unit (the compositor's logical pixel), in 120ths
// as wp_fractional_scale_v1 gives it: 120 at 100 %, 180 at 150 %, 240 at 200 %. It says what
// a logical size is in buffer pixels, the DPI the painter draws at, and which boxes have edges
// on both grids at once: a subsurface is placed in logical pixels, so a box painted in buffer
// pixels lands exactly where it was painted only when its corner is on such an edge.
#pragma once

#include <algorithm>
#include <numeric>

#include "model/geometry.h"

namespace toddle::wayland {

struct SurfaceScale {
  // Kept to 25 % .. 1600 %: what a compositor may say beyond that is not drawn at.
  static constexpr int kMin120 = 30, kMax120 = 1920;

  int n120 = 120;

  static SurfaceScale Of120(long long n) { return {static_cast<int>(std::clamp<long long>(n, kMin120, kMax120))}; }
  static SurfaceScale Whole(int factor) { return Of120(120LL * factor); }

  // A whole number of buffer pixels to a unit: drawn with wl_surface.set_buffer_scale; others
  // need the viewporter.
  bool IsWhole() const { return n120 % 120 == 0; }
  int WholeFactor() const { return std::max(1, n120 / 120); }
  // The DPI the painter draws at: 96 at 100 %, 144 at 150 %.
  int Dpi() const { return (96 * n120 + 60) / 120; }
  // A logical length in buffer pixels, rounded as the protocol asks, and back.
  long long ToBuffer(long long logical) const { return (logical * n120 + 60) / 120; }
  long long ToLogical(long long buffer) const { return (buffer * 120 + n120 / 2) / n120; }
  // Every multiple of BufferStep() buffer pixels is a whole number of logical pixels, the
  // same multiple of LogicalStep(): 3 and 2 at 150 %, 2 and 1 at 200 %.
  int BufferStep() const { return n120 / std::gcd(n120, 120); }
  int LogicalStep() const { return 120 / std::gcd(n120, 120); }
};

// The smallest box that holds `box` with its corners on both grids (multiples of the buffer
// step), cut to `window`; where `window`'s own edge is off the grid the box ends there.
inline model::RectPx AlignedBox(const model::RectPx& box, const SurfaceScale& scale, const model::RectPx& window) {
  if (model::IsEmpty(box)) return {};
  const long long step = scale.BufferStep();
  const auto down = [&](long long v) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; };
  const auto up = [&](long long v) { return -down(-v); };
  const model::RectPx aligned = model::RectFromEdges(down(box.left), down(box.top), up(model::RightEdge(box)),
                                                   up(model::BottomEdge(box)));
  return model::Intersect(aligned, window);
}

}  // namespace toddle::wayland
