// The platform's record of each output and of the fullscreen toplevel that covers it (a Cover:
// black, or the window when it is the animated one), shared by the files of the Wayland
// platform (wayland_platform.h); outputs.cpp decodes what the compositor says of them.
#pragma once

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backends/wayland/backdrop.h"
#include "backends/wayland/buffer_pool.h"
#include "backends/wayland/surface_scale.h"
#include "fractional-scale-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toddle::wayland {

class WaylandPlatform;

// One output, as the compositor describes it.
struct Output {
  WaylandPlatform* platform = nullptr;
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  int modeWidth = 0, modeHeight = 0;  // the current mode, in the output's pixels
  std::unique_ptr<struct Cover> cover;
  // Released (version 3 and up: the compositor frees its side too), else destroyed here only.
  void Drop() {
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(output);
    } else {
      wl_output_destroy(output);
    }
  }
  // The compositor said it went: its events change nothing, and the record lives as long as
  // its wl_output, whose listener points here (DropGone).
  bool gone = false;
};

// The fullscreen toplevel on one output: black, or the window when it is the animated one.
struct Cover {
  WaylandPlatform* platform = nullptr;
  Output* output = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  int width = 0, height = 0;  // in surface units (logical pixels), from the last configure
  bool configured = false;
  std::unique_ptr<Backdrop> backdrop;  // black, or the window's background
  wp_fractional_scale_v1* fractional = nullptr;
  int preferred120 = 0;  // the fractional scale the compositor prefers for it; 0 until it says

  // What the window's presenter of the whole surface left the compositor holding.
  HeldBuffers held;

  // The outputs the compositor says the surface is on (wl_surface.enter and leave); none
  // after some means that none shows it.
  std::vector<wl_output*> on;
  bool everOn = false;
  bool LeftEveryOutput() const { return everOn && on.empty(); }

  // The toplevel first: then nothing of the surface is shown, and its buffers may go.
  ~Cover() {
    if (fractional) wp_fractional_scale_v1_destroy(fractional);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    backdrop.reset();
    held = {};
    if (surface) wl_surface_destroy(surface);
  }
  // The compositor's preferred fractional scale once it has said one, else the output's.
  SurfaceScale Scale() const {
    return preferred120 ? SurfaceScale::Of120(preferred120) : SurfaceScale::Whole(output->scale);
  }
  // The surface's size in logical pixels: the configured size, else the output's mode's.
  int LogicalWidth() const {
    return width > 0 ? width : static_cast<int>(std::max(1LL, Scale().ToLogical(output->modeWidth)));
  }
  int LogicalHeight() const {
    return height > 0 ? height : static_cast<int>(std::max(1LL, Scale().ToLogical(output->modeHeight)));
  }
  // The surface's size in buffer pixels: the configured size at its scale, else the output's mode.
  int PixelWidth() const {
    return width > 0 ? static_cast<int>(Scale().ToBuffer(width)) : std::max(1, output->modeWidth);
  }
  int PixelHeight() const {
    return height > 0 ? static_cast<int>(Scale().ToBuffer(height)) : std::max(1, output->modeHeight);
  }
};


}  // namespace toddle::wayland
