// The presenter for a compositor without subsurfaces: the pixels of the whole surface the saver
// draws on, in buffers the compositor reads (box_presenter.h keeps only what is painted). A
// buffer is written only while the compositor does not hold it (it says so by releasing it); a
// frame is one commit with damage for the painted rectangles only, and the next waits for the
// compositor's frame callback. What a buffer missed while another was shown is copied from the
// one shown last before it is painted on.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <vector>

#include "backends/software/presenter.h"
#include "backends/wayland/buffer_pool.h"
#include "backends/wayland/frame_pacer.h"
#include "model/geometry.h"
#include "raster/software_canvas.h"

namespace toddle::wayland {

class ShmPresenter final : public software::Presenter {
 public:
  // The surface's size in buffer pixels, and the surface's scale (buffer pixels per
  // surface unit). The surface outlives the presenter: what it still shows of the presenter's
  // buffers goes to `keeper` when the presenter goes. `watch` hears of its frame callbacks.
  ShmPresenter(wl_shm* shm, wl_surface* surface, int width, int height, int scale, HeldBuffers* keeper = nullptr,
               FrameWatch* watch = nullptr);
  ~ShmPresenter() override;
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // An update goes only once the compositor has asked for the next frame; it takes a free
  // buffer to paint in from the pool (a third is made when the compositor holds both).
  bool BeginUpdate() override;
  // A canvas on the whole buffer, brought up to what the screen shows first.
  raster::SoftwareCanvas& BeginPart(const model::RectPx& area) override;
  // One commit: the buffer, damage for the update's rectangles, and a frame callback.
  void Submit(const std::vector<model::RectPx>& areas) override;

 private:
  wl_surface* surface_;
  int width_, height_, scale_;
  // Buffers of the window's size: two while the compositor releases one before it wants the
  // next frame, a third when it holds both, and no more.
  BufferPool pool_;
  ShmBuffer* drawing_ = nullptr;  // the buffer being painted for the next commit
  FramePacer frame_;  // the next update waits for it
  raster::SoftwareCanvas canvas_{nullptr, 0, 0, 0};
};

}  // namespace toddle::wayland
