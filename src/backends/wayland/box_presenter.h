// The Wayland presenter of the saver's window: the window's surface shows the plain background
// (a Backdrop), and a subsurface above it, synchronized and taking no input, shows the box
// that holds everything else (this update's content and the last one's), from shared-memory
// buffers of the box's size. A box that moves or changes size is painted whole; one that
// shows the same pixels elsewhere is only moved. Its corners are aligned so that its place in
// logical pixels is exactly where it was painted.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <vector>

#include "backends/software/presenter.h"
#include "backends/wayland/backdrop.h"
#include "backends/wayland/buffer_pool.h"
#include "backends/wayland/frame_pacer.h"
#include "backends/wayland/globals.h"
#include "backends/wayland/surface_scale.h"
#include "model/geometry.h"
#include "raster/software_canvas.h"

struct wl_subsurface;
struct wp_viewport;

namespace toddle::wayland {

class BoxPresenter final : public software::Presenter {
 public:
  // The window's surface and its backdrop; the window's size in buffer pixels and in logical
  // pixels; its scale; who hears of its frame callbacks.
  BoxPresenter(const Globals& globals, wl_surface* surface, Backdrop& backdrop, int width, int height,
               int logicalWidth, int logicalHeight, SurfaceScale scale, FrameWatch* watch = nullptr);
  ~BoxPresenter() override;
  BoxPresenter(const BoxPresenter&) = delete;
  BoxPresenter& operator=(const BoxPresenter&) = delete;

  // An update goes once the compositor has asked for the next frame and a buffer is free (or
  // may be made).
  bool BeginUpdate() override;
  // The box it keeps this update: `content` and the last update's, aligned; all of it when it
  // moved or changed size.
  model::RectPx AreaToPaintWhole(const model::RectPx& content, std::uint32_t background) override;
  // A canvas on the box's buffer.
  raster::SoftwareCanvas& BeginPart(const model::RectPx& area) override;
  // Inside the box, painted into its buffer; outside it, the backdrop shows the background.
  void Fill(const model::RectPx& area, std::uint32_t color) override;
  // One commit of the window's surface, with the subsurface's buffer and place.
  void Submit(const std::vector<model::RectPx>& areas) override;

 private:
  // Every buffer but `painted` has to be brought up to `painted` in `areas` (window pixels;
  // all of them when `all`).
  void MarkOthersStale(const ShmBuffer* painted, const std::vector<model::RectPx>& areas, bool all);

  Globals globals_;
  wl_surface* surface_;
  Backdrop& backdrop_;
  int width_, height_, logicalWidth_, logicalHeight_;
  SurfaceScale scale_;
  wl_surface* boxSurface_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  wp_viewport* boxViewport_ = nullptr;  // at a fractional scale

  // The box's buffers: at most three (one the compositor shows, one it may still read, one to
  // paint in), with room to grow by half (the sprite's box grows at every step as it comes
  // close), and those of more than four times the box's memory (the intro's, once the sprite
  // walks) given back once the compositor has let go of them.
  BufferPool pool_;
  ShmBuffer* drawing_ = nullptr;  // the buffer of this update's box
  model::RectPx content_{};        // this update's content box, in the window's buffer pixels
  model::RectPx shownContent_{};   // the last update's
  model::RectPx box_{};            // this update's box: both, aligned
  model::RectPx shownBox_{};       // the box the subsurface shows (empty: none)
  bool afresh_ = false;           // this update paints all of the box
  std::uint32_t background_ = 0;
  FramePacer frame_;  // the next update waits for it
  raster::SoftwareCanvas canvas_{nullptr, 0, 0, 0};
  raster::SoftwareCanvas scratch_{0, 0};  // a part beyond the largest box, painted for nothing
};

}  // namespace toddle::wayland
