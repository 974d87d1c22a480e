// Buffers of the whole window, and frames paced by the compositor.
#include "backends/wayland/shm_presenter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace toddle::wayland {

ShmPresenter::ShmPresenter(wl_shm* shm, wl_surface* surface, int width, int height, int scale, HeldBuffers* keeper)
    : surface_(surface),
      width_(std::clamp(width, 1, kMaxSide)),
      height_(std::clamp(height, 1, kMaxSide)),
      scale_(std::max(1, scale)),
      pool_(shm, BufferPool::Rules{}) {
  pool_.LetGoTo(keeper);
}

ShmPresenter::~ShmPresenter() {
  if (frame_) wl_callback_destroy(frame_);
}

void ShmPresenter::FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* image = static_cast<ShmPresenter*>(data);
  wl_callback_destroy(callback);
  if (image->frame_ == callback) image->frame_ = nullptr;
}

bool ShmPresenter::BeginUpdate() {
  if (frame_) return false;
  if (!drawing_) drawing_ = pool_.Take(width_, height_);
  return drawing_ != nullptr;
}

raster::SoftwareCanvas& ShmPresenter::BeginPart(const model::RectPx&) {
  if (!drawing_->stale.Empty()) {
    // Bring the buffer up to what the screen shows; a buffer that never was shown from is
    // black where nothing was shown yet.
    for (const model::RectPx& r : drawing_->stale.Rects()) {
      const model::RectPx c = model::Intersect(r, {0, 0, width_, height_});
      for (int y = c.top; y < c.top + c.height; ++y) {
        std::uint32_t* to = drawing_->Pixels() + static_cast<std::size_t>(y) * width_ + c.left;
        if (const ShmBuffer* shown = pool_.Shown()) {
          std::memcpy(to, shown->Pixels() + static_cast<std::size_t>(y) * width_ + c.left, 4u * c.width);
        }
      }
    }
    drawing_->stale.Clear();
  }
  canvas_ = raster::SoftwareCanvas(drawing_->Pixels(), width_, height_, width_);
  return canvas_;
}

void ShmPresenter::Submit(const std::vector<model::RectPx>& areas) {
  if (!drawing_ || areas.empty()) return;
  ShmBuffer* b = drawing_;
  drawing_ = nullptr;
  for (const auto& other : pool_.Buffers()) {
    if (other.get() == b) continue;
    for (const model::RectPx& r : areas) other->stale.Add(r);
  }
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, b->Buffer(), 0, 0);
  for (const model::RectPx& r : areas) wl_surface_damage_buffer(surface_, r.left, r.top, r.width, r.height);
  static const wl_callback_listener listener = {&ShmPresenter::FrameDone};
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &listener, this);
  wl_surface_commit(surface_);
  pool_.Attach(b);
}

}  // namespace toddle::wayland
