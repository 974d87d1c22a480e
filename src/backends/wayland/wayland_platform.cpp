// The Wayland platform as a whole: made and taken down, whether the compositor will do, the
// window shown on every output, and its presenter made again at each new size or scale. The
// compositor's globals are bound in globals.cpp, outputs and covers follow in outputs.cpp, input
// in seat.cpp, and the connection is read and ended in connection.cpp.
#include "backends/wayland/wayland_platform.h"

#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <memory>
#include <string>

#include "backends/wayland/backdrop.h"
#include "backends/wayland/box_presenter.h"
#include "backends/wayland/outputs.h"
#include "backends/wayland/shm_presenter.h"
#include "backends/wayland/surface_scale.h"
#include "fractional-scale-v1-client-protocol.h"
#include "model/display_scale.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toddle::wayland {

WaylandPlatform::WaylandPlatform(wl_display* display, software::EndingSignals& signals)
    : display_(display), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  ListenToLibraryLog();
  WatchEvents(*this, signals);
  BindGlobals();
  // The globals, then what each bound object says of itself (outputs: mode and scale).
  wl_display_roundtrip(display_);
  wl_display_roundtrip(display_);
  if (!outputs_.empty()) {
    const Output& first = *outputs_.front();
    SetWindowSize(first.modeWidth > 0 ? first.modeWidth : 1024, first.modeHeight > 0 ? first.modeHeight : 768);
    SetDisplayDpi(model::kDesignDpi * first.scale);
  }
}

WaylandPlatform::~WaylandPlatform() {
  // The presenter's subsurface and buffers go before the surface they are on.
  DropPresenter();
  animated_ = nullptr;
  pointerCover_ = nullptr;
  for (auto& o : outputs_) {
    o->cover.reset();
    o->Drop();
  }
  outputs_.clear();
  DropGone();
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (shell_) xdg_wm_base_destroy(shell_);
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (singlePixel_) wp_single_pixel_buffer_manager_v1_destroy(singlePixel_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  if (keys_) xkb_state_unref(keys_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
  if (reading_) wl_display_cancel_read(display_);
  wl_display_flush(display_);
}

bool WaylandPlatform::Usable(std::string* why) const {
  std::string problem;
  if (const int error = wl_display_get_error(display_)) {
    problem = error == EPROTO ? ProtocolError() : "the Wayland compositor closed the connection";
  } else if (!compositor_ && compositorVersion_) {
    problem = "the Wayland compositor offers wl_compositor version " + std::to_string(compositorVersion_) +
              "; toddle needs wl_compositor version 4 (damage_buffer)";
  } else if (!compositor_ || !shm_ || !shell_ || outputs_.empty()) {
    problem = "the Wayland compositor offers no output, shared memory or xdg-shell";
  }
  if (why) *why = problem;
  return problem.empty();
}

std::intptr_t WaylandPlatform::WindowId() const {
  return animated_ ? reinterpret_cast<std::intptr_t>(animated_->surface) : 0;
}

void WaylandPlatform::ShowWindow() {
  if (shown_ || WindowLost()) return;
  shown_ = true;
  for (auto& o : outputs_) CoverOutput(*o);
  if (!outputs_.empty()) MoveAnimationTo(outputs_.front()->cover.get());
}

void WaylandPlatform::MoveAnimationTo(struct Cover* cover) {
  animated_ = cover;
  // Another output: whether it shows the window is for its own frames to say.
  if (cover) frameUnanswered_ = false;
  UpdateShown();
  if (cover && cover->configured) Configured(*cover);
}

void WaylandPlatform::UpdateShown() {
  const bool unseen = shown_ && !WindowLost() && (!animated_ || animated_->LeftEveryOutput() || frameUnanswered_);
  ShownChanged(!unseen);
}

void WaylandPlatform::FrameAsked() {
  framePending_ = true;
  SetBackendTimer(NowMs() + kFrameUnansweredMs);
}

void WaylandPlatform::FrameDone() {
  framePending_ = false;
  frameUnanswered_ = false;
  SetBackendTimer(std::nullopt);
  UpdateShown();
}

// The presenter went with its callback: the next one asks again, and is timed from then.
void WaylandPlatform::FrameDropped() {
  framePending_ = false;
  SetBackendTimer(std::nullopt);
}

void WaylandPlatform::BackendDue() {
  if (!framePending_) return;
  frameUnanswered_ = true;
  UpdateShown();
}

// A configure, or a new scale: the window's presenter is made again at the new size and DPI
// (a fractional scale's: 144 at 150 %); a black cover's backdrop takes its new size.
void WaylandPlatform::Configured(struct Cover& c) {
  const SurfaceScale scale = c.Scale();
  if (&c == animated_) {
    const int w = c.PixelWidth(), h = c.PixelHeight();
    const int dpi = scale.Dpi();
    if (HasPresenter() && w == WindowWidth() && h == WindowHeight() && dpi == DisplayDpi()) return;
    DropPresenter();
    Resized(w, h, dpi);
    MakePresenter();
    return;
  }
  if (c.backdrop->Show(0, c.LogicalWidth(), c.LogicalHeight(), scale)) wl_surface_commit(c.surface);
}

// The window's presenter: a backdrop and a subsurface of what is painted; a compositor without
// subsurfaces gets buffers of the whole window.
void WaylandPlatform::MakePresenter() {
  if (WindowLost() || !animated_ || !animated_->configured || !shm_) return;
  struct Cover& c = *animated_;
  FrameWatch* const watch = this;  // its frames tell whether an output shows the window
  if (subcompositor_) {
    UsePresenter(std::make_unique<BoxPresenter>(OfferedGlobals(), c.surface, *c.backdrop, WindowWidth(), WindowHeight(),
                                                c.LogicalWidth(), c.LogicalHeight(), c.Scale(), watch));
    return;
  }
  c.backdrop->AttachAgainOnNextShow();
  UsePresenter(
      std::make_unique<ShmPresenter>(shm_, c.surface, WindowWidth(), WindowHeight(), c.Scale().WholeFactor(), &c.held, watch));
}

}  // namespace toddle::wayland
