// The frame callback a presenter waits for before its next update.
#include "backends/wayland/frame_pacer.h"

namespace toddle::wayland {

// A callback still pending is destroyed here, so its listener never reaches a gone pacer, and the
// watch learns it was dropped unanswered.
FramePacer::~FramePacer() {
  if (!callback_) return;
  wl_callback_destroy(callback_);
  if (watch_) watch_->FrameDropped();
}

void FramePacer::Done(void* data, wl_callback* callback, std::uint32_t) {
  auto* pacer = static_cast<FramePacer*>(data);
  wl_callback_destroy(callback);
  // An older callback, replaced by a later Ask, is only freed and leaves Pending and the watch
  // alone.
  if (pacer->callback_ != callback) return;
  pacer->callback_ = nullptr;
  if (pacer->watch_) pacer->watch_->FrameDone();
}

void FramePacer::Ask(wl_surface* surface) {
  static const wl_callback_listener listener = {&FramePacer::Done};
  callback_ = wl_surface_frame(surface);
  wl_callback_add_listener(callback_, &listener, this);
  if (watch_) watch_->FrameAsked();
}

}  // namespace toddle::wayland
