// A small Wayland client of the tests' own: one fullscreen toplevel of one colour with no
// pointer image over it, and the pointer and keyboard events it is sent. With it the rig's own test shows, without the
// hack, that a screenshot holds a client's pixels and that the VNC client's input reaches a
// client; a failure of the hack's tests then points at the hack, not at the rig.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace toddle::waylandtest {

class Probe {
 public:
  struct Event {
    enum class Kind { Enter, Motion, Button, Key } kind;
    double x = 0, y = 0;     // surface position (Enter, Motion)
    std::uint32_t code = 0;  // evdev code (Button, Key)
    bool pressed = false;    // Button, Key
  };

  // Connects to the session's socket (its full path) and shows a toplevel, fullscreen, filled
  // with `colour` (0xRRGGBB); the pointer's image is hidden when the pointer enters it.
  Probe(const std::string& socket, std::uint32_t colour);
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool Connected() const { return display_ != nullptr && !failed_; }
  // Handles what the compositor has sent, without waiting; false once the connection failed.
  bool Dispatch();
  // Whether a buffer of the size the compositor asked for is on the surface.
  bool Shown() const { return shownWidth_ > 0 && shownWidth_ == width_ && shownHeight_ == height_; }
  const std::vector<Event>& Events() const { return events_; }

 private:
  friend struct ProbeListeners;
  void Draw();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* surface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  std::vector<wl_buffer*> buffers_;  // not yet released
  std::uint32_t colour_;
  int width_ = 0, height_ = 0;            // as configured
  int shownWidth_ = 0, shownHeight_ = 0;  // the buffer on the surface
  bool failed_ = false;
  std::vector<Event> events_;
};

}  // namespace toddle::waylandtest
