// Buffers of the whole window, and frames paced by the compositor.
#include "backends/wayland/shm_presenter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace toddle::wayland {

// Sizes are kept to 1 .. kMaxBufferSide and the scale to at least 1, so a zero or negative size
// from a configure still makes a 1-pixel buffer.
ShmPresenter::ShmPresenter(wl_shm* shm, wl_surface* surface, int width, int height, int scale, HeldBuffers* keeper,
                           FrameWatch* watch)
    : surface_(surface),
      width_(std::clamp(width, 1, kMaxBufferSide)),
      height_(std::clamp(height, 1, kMaxBufferSide)),
      scale_(std::max(1, scale)),
      pool_(shm, BufferPool::Rules{}),
      frame_(watch) {
  pool_.LetGoTo(keeper);
}

ShmPresenter::~ShmPresenter() = default;

bool ShmPresenter::BeginUpdate() {
  // No update while the last commit's frame callback is unanswered; a buffer taken but not yet
  // submitted stays in drawing_ and is painted again, and no free buffer from the pool means no
  // update.
  if (frame_.Pending()) return false;
  if (!drawing_) drawing_ = pool_.Take(width_, height_);
  return drawing_ != nullptr;
}

raster::SoftwareCanvas& ShmPresenter::BeginPart(const model::RectPx&) {
  // Needs a buffer from a BeginUpdate that returned true; the area is ignored, the canvas covers
  // the whole buffer, and the stale copy runs once per update because the region is cleared after
  // it.
  if (!drawing_->stale.Empty()) {
    // Bring the buffer up to what the screen shows; a buffer that never was shown from is
    // black where nothing was shown yet.
    if (const ShmBuffer* shown = pool_.Shown()) {
      for (const model::RectPx& r : drawing_->stale.Rects()) {
        raster::CopyPixels(shown->Pixels(), drawing_->Pixels(), static_cast<std::size_t>(width_),
                         model::Intersect(r, {0, 0, width_, height_}));
      }
    }
    drawing_->stale.Clear();
  }
  canvas_ = raster::SoftwareCanvas(drawing_->Pixels(), width_, height_, width_);
  return canvas_;
}

void ShmPresenter::Submit(const std::vector<model::RectPx>& areas) {
  // With no areas nothing is committed and drawing_ is kept for the next update.
  if (!drawing_ || areas.empty()) return;
  ShmBuffer* b = drawing_;
  drawing_ = nullptr;
  // Every other buffer now lacks these areas; they are copied into it from the shown one before it
  // is next painted.
  for (const auto& other : pool_.Buffers()) {
    if (other.get() == b) continue;
    for (const model::RectPx& r : areas) other->stale.Add(r);
  }
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, b->Buffer(), 0, 0);
  for (const model::RectPx& r : areas) wl_surface_damage_buffer(surface_, r.left, r.top, r.width, r.height);
  // The frame callback is asked before the commit so that it belongs to this commit.
  frame_.Ask(surface_);
  wl_surface_commit(surface_);
  pool_.Attach(b);
}

}  // namespace toddle::wayland
