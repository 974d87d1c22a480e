// The compositor's frame callback that paces a presenter's updates: asked for with a commit,
// pending until the compositor says that frame is done.
#pragma once

#include <wayland-client.h>

#include <cstdint>

namespace toddle::wayland {

class FramePacer {
 public:
  FramePacer() = default;
  ~FramePacer();
  // The callback's listener holds this object: it stays where it is.
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Asks for the frame callback of `surface`'s next commit (the caller commits).
  void Ask(wl_surface* surface);
  // The compositor has not said yet that the frame asked for last is done.
  bool Pending() const { return callback_ != nullptr; }

 private:
  static void Done(void* data, wl_callback* callback, std::uint32_t time);

  wl_callback* callback_ = nullptr;
};

}  // namespace toddle::wayland
