// The compositor's globals: which it offers, bound at the versions whose events the platform
// handles, and handed to the presenters; outputs and the seat are bound here and followed in
// outputs.cpp and seat.cpp.
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "backends/wayland/globals.h"
#include "backends/wayland/wayland_platform.h"
#include "fractional-scale-v1-client-protocol.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toddle::wayland {

// The registry's and the shell's listeners.
struct RegistryListeners {
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* p = static_cast<WaylandPlatform*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name && !p->compositor_) {
      // Version 4: every commit gives its damage in buffer pixels (damage_buffer).
      p->compositorVersion_ = std::max(p->compositorVersion_, version);
      if (version >= 4) {
        p->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
      }
    } else if (i == wl_subcompositor_interface.name && !p->subcompositor_) {
      p->subcompositor_ =
          static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    } else if (i == wp_viewporter_interface.name && !p->viewporter_) {
      p->viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (i == wp_single_pixel_buffer_manager_v1_interface.name && !p->singlePixel_) {
      p->singlePixel_ = static_cast<wp_single_pixel_buffer_manager_v1*>(
          wl_registry_bind(registry, name, &wp_single_pixel_buffer_manager_v1_interface, 1));
    } else if (i == wp_fractional_scale_manager_v1_interface.name && !p->fractionalScale_) {
      p->fractionalScale_ = static_cast<wp_fractional_scale_manager_v1*>(
          wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (i == wl_shm_interface.name && !p->shm_) {
      p->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == xdg_wm_base_interface.name && !p->shell_) {
      p->shell_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(p->shell_, &kShell, p);
    } else if (i == wl_seat_interface.name && !p->seat_) {
      // Version 5: the pointer's frame events, which the listener below handles.
      p->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
      p->ListenToSeat();
    } else if (i == wl_output_interface.name) {
      // Version 3 and up: the output is released when it goes, and the compositor forgets it.
      p->AddOutput(static_cast<wl_output*>(
                       wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 4))),
                   name);
    }
  }
  static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandPlatform*>(data)->RemoveOutput(name);
  }
  static constexpr wl_registry_listener kRegistry = {&Global, &GlobalRemove};

  static void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
  static constexpr xdg_wm_base_listener kShell = {&Ping};
};

void WaylandPlatform::BindGlobals() {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &RegistryListeners::kRegistry, this);
}

Globals WaylandPlatform::OfferedGlobals() const {
  Globals g;
  g.compositor = compositor_;
  g.shm = shm_;
  g.subcompositor = subcompositor_;
  g.viewporter = viewporter_;
  g.singlePixel = singlePixel_;
  return g;
}

}  // namespace toddle::wayland
