// One colour over a surface, stretched by the compositor.
#include "backends/wayland/backdrop.h"

#include <algorithm>

#include "backends/wayland/buffer_pool.h"
#include "backends/wayland/shm_presenter.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace toddle::wayland {

Backdrop::Backdrop(const Globals& globals, wl_surface* surface) : globals_(globals), surface_(surface) {
  // Without a viewporter there is no viewport, and Show falls back to a buffer of the surface's
  // size.
  if (globals_.viewporter) viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
}

Backdrop::~Backdrop() {
  if (viewport_) wp_viewport_destroy(viewport_);
  if (pixel_) wl_buffer_destroy(pixel_);
}

bool Backdrop::Show(std::uint32_t color, int width, int height, const SurfaceScale& scale) {
  // Forced opaque, so the comparison and the buffer both use the opaque colour.
  color |= 0xFF000000u;
  width = std::max(1, width);
  height = std::max(1, height);
  // Unchanged: nothing is attached and false tells the caller there is nothing to commit.
  if (shown_ && color == color_ && width == width_ && height == height_ && scale.n120 == scale120_) return false;
  // Shown again after another buffer (Forget), the same colour is the same buffer.
  const bool newColor = color != color_ || (!pixel_ && !memory_);
  wl_buffer* buffer = nullptr;
  if (viewport_) {
    if (newColor || (!pixel_ && !memory_)) {
      if (pixel_) wl_buffer_destroy(pixel_);
      pixel_ = nullptr;
      // Memory that may still be held by the compositor is kept until it is released, not freed
      // now.
      replaced_.Keep(std::move(memory_));
      if (globals_.singlePixel) {
        // Each channel a 32-bit fraction of its full scale.
        const auto channel = [&](int shift) { return ((color >> shift) & 0xFFu) * 0x01010101u; };
        pixel_ = wp_single_pixel_buffer_manager_v1_create_u32_rgba_buffer(globals_.singlePixel, channel(16),
                                                                          channel(8), channel(0), 0xFFFFFFFFu);
      } else {
        memory_ = ShmBuffer::Make(globals_.shm, 1, 1, (color & 0xFFFFFF) != 0);
        // The pixel is written only when memory is mapped; a black pixel passes false and is left
        // as it is.
        if (memory_ && memory_->Pixels()) memory_->Pixels()[0] = color;
      }
    }
    buffer = pixel_ ? pixel_ : memory_ ? memory_->Buffer() : nullptr;
    // With no buffer, nothing is attached and the surface keeps what it showed.
    if (!buffer) return false;
    // Scale 1, because the viewport's destination sets the logical size.
    wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, width, height);
  } else {
    // The surface's size in buffer pixels, as large as a presenter's buffers may be.
    const int factor = scale.WholeFactor();
    // Capped at a multiple of the factor, so at factor 2 a width of 1000 gives 2000 pixels and the
    // buffer stays a whole number of logical pixels.
    const int most = kMaxBufferSide / factor * factor;
    const int w = static_cast<int>(std::min<long long>(1LL * width * factor, most));
    const int h = static_cast<int>(std::min<long long>(1LL * height * factor, most));
    // The buffer is reused when the colour and size are the same.
    if (newColor || !memory_ || memory_->Width() != w || memory_->Height() != h) {
      replaced_.Keep(std::move(memory_));
      memory_ = ShmBuffer::Make(globals_.shm, w, h, (color & 0xFFFFFF) != 0);
      if (!memory_) return false;
      if (memory_->Pixels()) std::fill_n(memory_->Pixels(), static_cast<std::size_t>(w) * h, color);
    }
    buffer = memory_->Buffer();
    wl_surface_set_buffer_scale(surface_, factor);
  }
  wl_surface_attach(surface_, buffer, 0, 0);
  // Marked busy, so the memory is not reused while the compositor reads it.
  if (memory_ && buffer == memory_->Buffer()) memory_->SetBusy();
  // The largest damage covers the whole buffer, whatever its size.
  wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
  shown_ = true;
  // What was shown is remembered for the unchanged check on the next call.
  color_ = color;
  width_ = width;
  height_ = height;
  scale120_ = scale.n120;
  return true;
}

}  // namespace toddle::wayland
