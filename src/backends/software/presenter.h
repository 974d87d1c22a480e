// The seam between the software window and a backend's screen, used as a transaction: begin an
// update, a canvas for each part the painter draws, fills of plain background, submit; nothing
// happens implicitly on a later call. A canvas holds only its part, so what a backend keeps
// does not grow with the window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/geometry.h"
#include "raster/software_canvas.h"

namespace toddle::software {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The most pixels of one part (256 KiB): the software window paints a larger area in bands
  // of rows, so a presenter may size what it keeps for a part by this.
  static constexpr long kMaxPartPixels = 256 * 256;
  // Starts an update. False when none can reach the screen now (a display that paces its
  // frames has not asked for the next one, or holds every buffer): the changes wait, merged,
  // and are painted once. An update that ends up showing nothing needs no Submit: the next
  // BeginUpdate starts afresh.
  virtual bool BeginUpdate() { return true; }
  // Said once in each update, before its parts: `content` is the box that holds everything in
  // the window that is not plain `background` (0xAARRGGBB), empty when nothing is. A presenter
  // that keeps the pixels of such a box only (the display shows the background around it)
  // answers the part of the window it needs painted whole in this update, beyond what changed:
  // its box, when that moved or grew. A presenter of the whole window needs nothing more.
  virtual model::RectPx AreaToPaintWhole(const model::RectPx& /*content*/, std::uint32_t /*background*/) { return {}; }
  // A canvas that holds `area` of the window (window pixels, not empty; its Bounds() hold
  // `area`), where the painter paints all of `area`. It is the painter's until EndPart. A
  // presenter that keeps the window's pixels anyway (a buffer the display reads) may give a
  // canvas on all of them.
  virtual raster::SoftwareCanvas& BeginPart(const model::RectPx& area) = 0;
  // The part is painted: the presenter takes its pixels.
  virtual void EndPart() {}
  // `area` of the window shows only `color` (0xAARRGGBB). A presenter whose screen can fill
  // it (the X server) does so without a canvas; by default it is filled as a part.
  virtual void Fill(const model::RectPx& area, std::uint32_t color) {
    raster::SoftwareCanvas& canvas = BeginPart(area);
    canvas.Fill(model::Intersect(area, canvas.Bounds()), color);
    EndPart();
  }
  // The update's rectangles (what was painted and filled) reach the screen, as one update.
  virtual void Submit(const std::vector<model::RectPx>& areas) = 0;
};

}  // namespace toddle::software
