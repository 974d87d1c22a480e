// The parts of a window left to be drawn again: rectangles that do not meet, so that no pixel
// is painted or put twice.
#pragma once

#include <vector>

#include "host/geometry.h"

namespace toddle::host {

class DirtyRegion {
 public:
  // Adds `r`, merged with every rectangle it meets into their common bounding box.
  void Add(RectPx r);
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  const std::vector<RectPx>& Rects() const { return rects_; }

 private:
  std::vector<RectPx> rects_;
};

}  // namespace toddle::host
