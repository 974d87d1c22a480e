// The compositor's frame callback that paces a presenter's updates: asked for with a commit,
// pending until the compositor says that frame is done. A compositor answers it only while an
// output shows the surface, so the platform watches it too (FrameWatch): a callback that does
// not come is how it learns that no output shows the window.
#pragma once

#include <wayland-client.h>

#include <cstdint>

namespace toddle::wayland {

// Told of each frame callback: asked for, answered, or dropped unanswered (its presenter
// went).
class FrameWatch {
 public:
  virtual void FrameAsked() = 0;
  virtual void FrameDone() = 0;
  virtual void FrameDropped() = 0;

 protected:
  ~FrameWatch() = default;
};

class FramePacer {
 public:
  explicit FramePacer(FrameWatch* watch = nullptr) : watch_(watch) {}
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

  FrameWatch* watch_;
  wl_callback* callback_ = nullptr;
};

}  // namespace toddle::wayland
