// Dirty rectangles.
#include "host/software/dirty_region.h"

#include "host/software_canvas.h"

namespace toddle::host {

void DirtyRegion::Add(RectPx r) {
  if (IsEmpty(r)) return;
  // Each merge can grow `r` into rectangles already passed, and erasing invalidates the iterator.
  // So the scan restarts until a whole pass merges nothing.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = rects_.begin(); it != rects_.end(); ++it) {
      if (!IsEmpty(Intersect(*it, r))) {
        r = Union(*it, r);
        rects_.erase(it);
        merged = true;
        break;
      }
    }
  }
  rects_.push_back(r);
}

}  // namespace toddle::host
