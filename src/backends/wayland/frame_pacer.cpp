// The frame callback a presenter waits for before its next update.
#include "backends/wayland/frame_pacer.h"

namespace toddle::wayland {

FramePacer::~FramePacer() {
  if (callback_) wl_callback_destroy(callback_);
}

void FramePacer::Done(void* data, wl_callback* callback, std::uint32_t) {
  auto* pacer = static_cast<FramePacer*>(data);
  wl_callback_destroy(callback);
  if (pacer->callback_ == callback) pacer->callback_ = nullptr;
}

void FramePacer::Ask(wl_surface* surface) {
  static const wl_callback_listener listener = {&FramePacer::Done};
  callback_ = wl_surface_frame(surface);
  wl_callback_add_listener(callback_, &listener, this);
}

}  // namespace toddle::wayland
