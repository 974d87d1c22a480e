// What a surface shows where it shows one colour only (a black cover, the saver's window around
// what is painted): one pixel stretched over the surface by the viewporter, from a
// single-pixel buffer where the compositor offers them, else from one pixel of shared memory.
// So a cover costs the same on any screen. Without the viewporter it is a buffer of the
// surface's size, which the program never maps when it is black (a new memory file reads as
// zeros).
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "backends/wayland/buffer_pool.h"
#include "backends/wayland/globals.h"
#include "backends/wayland/surface_scale.h"

struct wp_viewport;

namespace toddle::wayland {

class Backdrop {
 public:
  Backdrop(const Globals& globals, wl_surface* surface);
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Attaches `color` (0xAARRGGBB; shown opaque) over `width` x `height` logical pixels, when
  // that is not what the surface shows already, with damage for all of it; the caller commits.
  // True when it attached. Without the viewporter the buffer has `scale`'s pixels (a whole
  // scale: fractional ones are used only with the viewporter).
  bool Show(std::uint32_t color, int width, int height, const SurfaceScale& scale);
  // The surface shows something else now (another buffer was attached): the next Show attaches
  // the backdrop again, even in the colour and size it showed last.
  void AttachAgainOnNextShow() { shown_ = false; }

 private:
  Globals globals_;
  wl_surface* surface_;
  wp_viewport* viewport_ = nullptr;
  wl_buffer* pixel_ = nullptr;              // a single-pixel buffer
  std::unique_ptr<ShmBuffer> memory_;       // or shared memory
  HeldBuffers replaced_;                    // memory replaced while the compositor held it
  bool shown_ = false;
  std::uint32_t color_ = 0;
  int width_ = 0, height_ = 0, scale120_ = 0;
};

}  // namespace toddle::wayland
