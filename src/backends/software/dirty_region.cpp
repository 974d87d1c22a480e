// Dirty rectangles kept apart: a rectangle that meets others is merged with them into their
// bounding box, so the painter never paints a pixel twice in one update.
#include "backends/software/dirty_region.h"

#include <algorithm>

#include "raster/software_canvas.h"

namespace toddle::software {

using model::Intersect;
using model::IsEmpty;

using model::RectPx;

void DirtyRegion::Add(RectPx r) {
  if (IsEmpty(r)) return;
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = rects_.begin(); it != rects_.end(); ++it) {
      if (!IsEmpty(Intersect(*it, r))) {
        r = model::Union(*it, r);
        rects_.erase(it);
        merged = true;
        break;
      }
    }
  }
  rects_.push_back(r);
}

std::vector<RectPx> Subtract(const RectPx& area, const std::vector<RectPx>& holes) {
  std::vector<RectPx> inside;
  for (const RectPx& hole : holes) {
    const RectPx r = Intersect(hole, area);
    if (!IsEmpty(r)) inside.push_back(r);
  }
  if (IsEmpty(area)) return {};
  if (inside.empty()) return {area};
  // Horizontal bands between the holes' top and bottom edges: within one band every hole
  // either spans it or misses it.
  std::vector<int> edges{area.top, area.top + area.height};
  for (const RectPx& r : inside) {
    edges.push_back(r.top);
    edges.push_back(r.top + r.height);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<RectPx> parts;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const int top = edges[i], bottom = edges[i + 1];
    std::vector<RectPx> crossing;
    for (const RectPx& r : inside) {
      if (r.top <= top && r.top + r.height >= bottom) crossing.push_back(r);
    }
    std::sort(crossing.begin(), crossing.end(), [](const RectPx& a, const RectPx& b) { return a.left < b.left; });
    std::vector<RectPx> band;
    int x = area.left;
    auto gap = [&](int to) {
      if (to > x) band.push_back({x, top, to - x, bottom - top});
    };
    for (const RectPx& r : crossing) {
      gap(r.left);
      x = std::max(x, r.left + r.width);
    }
    gap(area.left + area.width);
    // A part with the same left and right edges as one that ends where this band starts
    // grows that one.
    for (const RectPx& part : band) {
      auto same = std::find_if(parts.begin(), parts.end(), [&](const RectPx& p) {
        return p.left == part.left && p.width == part.width && p.top + p.height == top;
      });
      if (same != parts.end()) {
        same->height += part.height;
      } else {
        parts.push_back(part);
      }
    }
  }
  return parts;
}

}  // namespace toddle::software
