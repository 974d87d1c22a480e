// The compositor's globals that the presenters and backdrops use, as the platform hands them
// over (globals.cpp binds them).
#pragma once

#include <wayland-client.h>

struct wl_subcompositor;
struct wp_viewporter;
struct wp_single_pixel_buffer_manager_v1;

namespace toddle::wayland {

// The compositor's globals the presenters use; those it does not offer are null.
struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_single_pixel_buffer_manager_v1* singlePixel = nullptr;
};

}  // namespace toddle::wayland
