// The seam between the software window and a backend's screen: the backend gives a canvas to
// paint a part of the window into, and puts painted parts on screen. The X11 backend keeps a
// canvas that its server reads (shared memory or the connection); the headless model keeps one
// in memory.
#pragma once

#include <vector>

#include "host/geometry.h"
#include "host/software_canvas.h"

namespace toddle::host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Whether a paint can reach the screen now. A backend that waits for the display's next
  // frame says no meanwhile: the changes wait, merged, and are painted once.
  virtual bool Ready() { return true; }
  // A canvas that holds `area` of the window, in window pixels; the painter draws there.
  virtual SoftwareCanvas& CanvasFor(const RectPx& area) = 0;
  // The painted rectangles reach the screen, as one update.
  virtual void Present(const std::vector<RectPx>& areas) = 0;
};

}  // namespace toddle::host
