// The browser's presenter: each painted part goes to the page's canvas with putImageData, and
// plain background with fillRect, so only the dirty rectangles reach the canvas. A part is
// painted in one buffer the size of the largest part so far (a band of at most 256 KiB of
// pixels), turned into the canvas's R, G, B, A bytes in place and put from the wasm heap.
#pragma once

#include <vector>

#include "backends/software/presenter.h"

namespace toddle::web {

class CanvasPresenter final : public software::Presenter {
 public:
  raster::SoftwareCanvas& BeginPart(const model::RectPx& area) override;
  void EndPart() override;
  void Fill(const model::RectPx& area, std::uint32_t color) override;
  // What was put shows when the page's frame ends: nothing more to do.
  void Submit(const std::vector<model::RectPx>& /*areas*/) override {}

 private:
  raster::SoftwareCanvas part_{0, 0};
};

}  // namespace toddle::web
