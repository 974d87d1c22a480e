// The seam between the software window and a backend's screen: the backend gives a canvas for
// each part of the window the painter draws, fills plain background itself, and puts an
// update on screen. A canvas holds only the part being painted, so what a backend keeps does
// not grow with the window: the X11 backend puts each part through its server (the
// connection, or shared memory for larger parts), and the headless model copies it into the
// frame it keeps for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/geometry.h"
#include "raster/software_canvas.h"

namespace toddle::host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Whether a paint can reach the screen now. A backend that waits for the display's next
  // frame says no meanwhile: the changes wait, merged, and are painted once.
  virtual bool Ready() { return true; }
  // A canvas that holds `area` of the window (window pixels, not empty; its Bounds() hold
  // `area`), where the painter paints all of `area`. It is the presenter's again at the next
  // CanvasFor, Fill or Present, which take what was painted there. A presenter that keeps the
  // window's pixels anyway (a buffer the display reads) may give a canvas on all of them.
  virtual SoftwareCanvas& CanvasFor(const RectPx& area) = 0;
  // `area` of the window shows only `color` (0xAARRGGBB). A presenter whose screen can fill
  // it (the X server) does so without a canvas; by default it is filled in the canvas for it.
  virtual void Fill(const RectPx& area, std::uint32_t color) {
    SoftwareCanvas& canvas = CanvasFor(area);
    const RectPx r = Intersect(area, canvas.Bounds());
    for (int y = r.top; y < r.top + r.height; ++y) std::fill_n(canvas.WindowPixel(r.left, y), r.width, color);
  }
  // The update's rectangles (what was painted and filled) reach the screen, as one update.
  virtual void Present(const std::vector<RectPx>& areas) = 0;
};

}  // namespace toddle::host
