// The parts of a window left to be drawn again: rectangles that do not meet, so that no pixel
// is painted or put twice. Also what is left of a rectangle around such parts.
#pragma once

#include <vector>

#include "model/geometry.h"

namespace toddle::software {

class DirtyRegion {
 public:
  // Adds `r`, merged with every rectangle it meets into their common bounding box.
  void Add(model::RectPx r);
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  const std::vector<model::RectPx>& Rects() const { return rects_; }

 private:
  std::vector<model::RectPx> rects_;
};

// The parts of `area` outside every one of `holes` (rectangles that do not meet), as
// rectangles that do not meet: bands from top to bottom, each cut at the holes it crosses,
// with a band that continues the one above merged into it.
std::vector<model::RectPx> Subtract(const model::RectPx& area, const std::vector<model::RectPx>& holes);

}  // namespace toddle::software
