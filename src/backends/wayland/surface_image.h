// The pixels of a Wayland surface the saver draws on: shared-memory buffers the compositor
// reads. A buffer is written only while the compositor does not hold it (it says so by
// releasing it); a frame is one commit with damage for the painted rectangles only, and the
// next waits for the compositor's frame callback. What a buffer missed while another was
// shown is copied from the one shown last before it is painted on.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <vector>

#include "model/geometry.h"
#include "backends/software/dirty_region.h"
#include "backends/software/presenter.h"
#include "raster/software_canvas.h"

namespace toddle::wayland {

// A buffer of shared memory in XRGB8888 (the 0x00RRGGBB pixels the painter writes), mapped
// into the process only when `mapped` (a black buffer is never touched: a new file reads as
// zeros).
class ShmBuffer {
 public:
  // None when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height, bool mapped);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Pixels() const { return pixels_; }
  // Held by the compositor from an attach until it releases the buffer.
  bool Busy() const { return busy_; }
  void SetBusy() { busy_ = true; }

  // What other buffers showed that this one has not got yet.
  host::DirtyRegion stale;

 private:
  ShmBuffer() = default;
  static void Released(void* data, wl_buffer* buffer);

  wl_buffer* buffer_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0, height_ = 0;
  bool busy_ = false;
};

class SurfaceImage final : public host::Presenter {
 public:
  // The surface's size in buffer pixels, and the surface's scale (buffer pixels per
  // surface unit).
  SurfaceImage(wl_shm* shm, wl_surface* surface, int width, int height, int scale);
  ~SurfaceImage() override;
  SurfaceImage(const SurfaceImage&) = delete;
  SurfaceImage& operator=(const SurfaceImage&) = delete;

  // Larger sides are not drawn: a surface costs at most two buffers of 256 MiB.
  static constexpr int kMaxSide = 8192;

  // Whether a frame can be drawn now: the compositor has asked for the next one and a buffer
  // is free (a third is made when it holds both).
  bool Ready() override;
  host::SoftwareCanvas& CanvasFor(const host::RectPx& area) override;
  void Present(const std::vector<host::RectPx>& areas) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Buffers() const { return static_cast<int>(buffers_.size()); }

 private:
  static void FrameDone(void* data, wl_callback* callback, std::uint32_t time);
  ShmBuffer* FreeBuffer();

  wl_shm* shm_;
  wl_surface* surface_;
  int width_, height_, scale_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  ShmBuffer* drawing_ = nullptr;  // the buffer being painted for the next commit
  ShmBuffer* shown_ = nullptr;    // the buffer committed last
  wl_callback* frame_ = nullptr;  // the pending frame callback
  host::SoftwareCanvas canvas_{nullptr, 0, 0, 0};
  host::SoftwareCanvas nowhere_{1, 1};  // painted when no buffer can be had
};

}  // namespace toddle::wayland
