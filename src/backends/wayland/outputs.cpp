// Outputs and their covers: each output the compositor announces, what it says of itself
// (mode, scale), and the fullscreen toplevel that covers it while the saver shows; outputs
// that come are covered, and when one goes its cover goes and the window moves to another.
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "backends/wayland/outputs.h"
#include "backends/wayland/wayland_platform.h"

namespace toddle::wayland {
namespace {

// Sizes from the compositor (a configure's, an output mode's) are kept to what a screen can
// be, so that a size times the output's scale (at most 16) stays far inside an int.
constexpr int kMaxSize = 32768;

}  // namespace

// The listeners of an output and of its cover's surface, toplevel and fractional scale.
struct OutputListeners {
  // wl_output, up to version 4 (its name and description are not needed).
  static void Geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       const char*, const char*, std::int32_t) {}
  static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    auto* o = static_cast<Output*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
      o->modeWidth = std::clamp(width, 0, kMaxSize);
      o->modeHeight = std::clamp(height, 0, kMaxSize);
    }
  }
  static void OutputDone(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    o->platform->OutputDone(*o);
  }
  static void Scale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::clamp(factor, 1, 16);
  }
  static void Name(void*, wl_output*, const char*) {}
  static void Description(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener kOutput = {&Geometry, &Mode, &OutputDone, &Scale, &Name, &Description};

  static void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto* c = static_cast<Cover*>(data);
    c->configured = true;
    c->platform->Configured(*c);
  }
  static constexpr xdg_surface_listener kSurface = {&SurfaceConfigure};

  // The outputs a cover's surface is on. No cover once it went (its surface waits for the
  // events already read to name it, DropGone); no output when the compositor names one this
  // side has destroyed.
  static void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* c = static_cast<Cover*>(data);
    if (!c || !output) return;
    if (std::find(c->on.begin(), c->on.end(), output) == c->on.end()) c->on.push_back(output);
    c->everOn = true;
    c->platform->SurfaceOutputsChanged(*c);
  }
  static void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* c = static_cast<Cover*>(data);
    if (!c || !output) return;
    c->on.erase(std::remove(c->on.begin(), c->on.end(), output), c->on.end());
    c->platform->SurfaceOutputsChanged(*c);
  }
  static constexpr wl_surface_listener kCoverSurface = {&SurfaceEnter, &SurfaceLeave};

  // In 120ths: 180 is 150 %.
  static void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    auto* c = static_cast<Cover*>(data);
    const int preferred = SurfaceScale::Of120(scale).n120;
    if (preferred == c->preferred120) return;
    c->preferred120 = preferred;
    if (c->configured) c->platform->Configured(*c);
  }
  static constexpr wp_fractional_scale_v1_listener kFractionalScale = {&PreferredScale};

  static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    auto* c = static_cast<Cover*>(data);
    // 0 leaves the size to the client: the output's.
    if (width > 0 && height > 0) {
      c->width = std::min(width, kMaxSize);
      c->height = std::min(height, kMaxSize);
    }
  }
  static void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Cover*>(data)->platform->CloseRequested(); }
  // The shell is bound at version 1: the later events never come.
  static constexpr xdg_toplevel_listener kToplevel = {&ToplevelConfigure, &ToplevelClose, nullptr, nullptr};
};

void WaylandPlatform::AddOutput(wl_output* output, std::uint32_t name) {
  auto o = std::make_unique<Output>();
  o->platform = this;
  o->output = output;
  o->name = name;
  wl_output_add_listener(output, &OutputListeners::kOutput, o.get());
  outputs_.push_back(std::move(o));
  // An output that comes while the saver shows is covered once it has described itself.
}

void WaylandPlatform::RemoveOutput(std::uint32_t name) {
  const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->name == name; });
  if (it == outputs_.end()) return;
  std::unique_ptr<Output> gone = std::move(*it);
  outputs_.erase(it);
  if (pointerCover_ && pointerCover_->output == gone.get()) pointerCover_ = nullptr;
  // No surface is on it any more (a leave that names it may never come).
  for (auto& o : outputs_) {
    if (o->cover) o->cover->on.erase(std::remove(o->cover->on.begin(), o->cover->on.end(), gone->output), o->cover->on.end());
  }
  const bool wasAnimated = animated_ && animated_->output == gone.get();
  if (wasAnimated) {
    DropPresenter();
    animated_ = nullptr;
  }
  // The window moves to the next covered output at once.
  if (wasAnimated) {
    for (auto& o : outputs_) {
      if (o->cover) {
        MoveAnimationTo(o->cover.get());
        break;
      }
    }
  }
  // The other covers take the workspaces their outputs show before the gone output's cover
  // goes: when that cover had the keyboard, sway hands it to what else is on its workspace,
  // one of them, rather than to the empty workspace.
  FullscreenAgain();
  // The cover's window goes now; its wl_surface and the wl_output (with the output's record,
  // which events already read may still reach: mode, scale, done) wait until no event already
  // read names them (DropGone). libwayland-client 1.21 never frees an object destroyed while a
  // queued event has it as an argument (a pointer's or keyboard's leave from this cover, read
  // with the output's removal).
  if (gone->cover) {
    wl_surface_set_user_data(gone->cover->surface, nullptr);
    goneSurfaces_.push_back(std::exchange(gone->cover->surface, nullptr));
  }
  gone->cover.reset();
  gone->gone = true;
  goneOutputs_.push_back(std::move(gone));
  // With no output left, none shows the window.
  UpdateShown();
}

void WaylandPlatform::SurfaceOutputsChanged(struct Cover& cover) {
  if (&cover != animated_) return;
  // On an output: a frame still unanswered has its time again from now.
  if (!cover.on.empty() && frameUnanswered_) {
    frameUnanswered_ = false;
    if (framePending_) SetBackendTimer(NowMs() + kFrameUnansweredMs);
  }
  UpdateShown();
}

void WaylandPlatform::DropGone() {
  for (wl_surface* s : goneSurfaces_) wl_surface_destroy(s);
  for (const auto& o : goneOutputs_) o->Drop();
  goneSurfaces_.clear();
  goneOutputs_.clear();
}

void WaylandPlatform::OutputDone(Output& output) {
  if (output.gone) return;
  if (!output.cover) {
    // An output that came while the saver shows: covered, and the window's when no other
    // output holds it (the one that did went).
    if (!shown_ || WindowLost()) return;
    CoverOutput(output);
    if (!animated_) MoveAnimationTo(output.cover.get());
    FullscreenAgain();
    return;
  }
  // A new scale or mode: the window is made again at its new size, a cover's backdrop follows.
  if (output.cover->configured) Configured(*output.cover);
}

void WaylandPlatform::CoverOutput(Output& output) {
  if (output.cover || !compositor_ || !shell_) return;
  auto c = std::make_unique<struct Cover>();
  c->platform = this;
  c->output = &output;
  c->surface = wl_compositor_create_surface(compositor_);
  wl_surface_add_listener(c->surface, &OutputListeners::kCoverSurface, c.get());
  c->backdrop = std::make_unique<Backdrop>(OfferedGlobals(), c->surface);
  // A fractional scale is drawn at only with the viewporter, in a subsurface of what is painted.
  if (fractionalScale_ && viewporter_ && subcompositor_) {
    c->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale_, c->surface);
    wp_fractional_scale_v1_add_listener(c->fractional, &OutputListeners::kFractionalScale, c.get());
  }
  c->xdgSurface = xdg_wm_base_get_xdg_surface(shell_, c->surface);
  xdg_surface_add_listener(c->xdgSurface, &OutputListeners::kSurface, c.get());
  c->toplevel = xdg_surface_get_toplevel(c->xdgSurface);
  xdg_toplevel_add_listener(c->toplevel, &OutputListeners::kToplevel, c.get());
  xdg_toplevel_set_title(c->toplevel, "Toddle");
  xdg_toplevel_set_app_id(c->toplevel, "toddle");
  xdg_toplevel_set_fullscreen(c->toplevel, output.output);
  // The first commit has no buffer: the compositor answers with the size.
  wl_surface_commit(c->surface);
  output.cover = std::move(c);
}

// When an output goes, sway moves its workspaces to another output and may show one of them
// there in place of the workspace the cover sits on; when one comes, it may move workspaces
// onto it. Asked again to be fullscreen on its output, each cover moves to the workspace its
// output shows (sway does nothing for a cover already there).
void WaylandPlatform::FullscreenAgain() {
  for (auto& o : outputs_) {
    if (o->cover) xdg_toplevel_set_fullscreen(o->cover->toplevel, o->output);
  }
}

struct Cover* WaylandPlatform::CoverOf(wl_surface* surface) {
  if (!surface) return nullptr;
  for (auto& o : outputs_) {
    if (o->cover && o->cover->surface == surface) return o->cover.get();
  }
  return nullptr;
}

}  // namespace toddle::wayland
