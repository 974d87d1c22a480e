// Shared-memory buffers (ShmBuffer), which every Wayland presenter and backdrop uses, and the
// presenter for a compositor without subsurfaces: the pixels of the whole surface the saver
// draws on, in buffers the compositor reads (box_presenter.h keeps only what is painted). A
// buffer is written only while the compositor does not hold it (it says so by releasing it); a
// frame is one commit with damage for the painted rectangles only, and the next waits for the
// compositor's frame callback. What a buffer missed while another was shown is copied from the
// one shown last before it is painted on.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <vector>

#include "backends/software/dirty_region.h"
#include "backends/software/presenter.h"
#include "model/geometry.h"
#include "raster/software_canvas.h"

namespace toddle::wayland {

// A buffer of shared memory in XRGB8888 (the 0x00RRGGBB pixels the painter writes), mapped
// into the process only when `mapped` (a black buffer is never touched: a new file reads as
// zeros).
class ShmBuffer {
 public:
  // None when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height, bool mapped);
  // A mapped buffer of `bytes` of memory, kept with its pool so that it can take other sizes
  // within that memory (Fit): the compositor maps the memory once, not at every new size.
  static std::unique_ptr<ShmBuffer> MakeResizable(wl_shm* shm, std::size_t bytes);
  // Gives a resizable buffer that the compositor does not hold the size `width` x `height`
  // (a new wl_buffer on the same memory, rows of that width); false when the memory is too small.
  bool Fit(int width, int height);
  std::size_t Bytes() const { return bytes_; }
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

  void Listen();

  wl_buffer* buffer_ = nullptr;
  wl_shm_pool* pool_ = nullptr;  // kept by a resizable buffer
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0, height_ = 0;
  bool busy_ = false;
};

class ShmPresenter final : public host::Presenter {
 public:
  // The surface's size in buffer pixels, and the surface's scale (buffer pixels per
  // surface unit).
  ShmPresenter(wl_shm* shm, wl_surface* surface, int width, int height, int scale);
  ~ShmPresenter() override;
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // Larger sides are not drawn: a surface costs at most three buffers of 256 MiB.
  static constexpr int kMaxSide = 8192;

  // An update goes only once the compositor has asked for the next frame; it takes a free
  // buffer to paint in (a third is made when the compositor holds both).
  bool BeginUpdate() override;
  // A canvas on the whole buffer, brought up to what the screen shows first.
  host::SoftwareCanvas& BeginPart(const host::RectPx& area) override;
  // One commit: the buffer, damage for the update's rectangles, and a frame callback.
  void Submit(const std::vector<host::RectPx>& areas) override;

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
};

}  // namespace toddle::wayland
