// The tests' own Wayland client.
#include "probe.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace toddle::waylandtest {

// Holds the C callback tables that libwayland calls. Each add_listener below is given the Probe as
// its data, and each handler gets it back through Of; as a friend of Probe, a handler writes the
// probe's members directly. A table lists its functions in the protocol's event order, so the
// empty handlers only hold places.
struct ProbeListeners {
  static Probe* Of(void* data) { return static_cast<Probe*>(data); }

  // --- Globals ---
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    Probe* p = Of(data);
    // Bound at the offered version but no higher than 4, since binding above what the compositor
    // offers is a protocol error.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
      p->compositor_ = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      p->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
      // Its listener answers pings, so the compositor keeps taking the client as responsive.
      p->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(p->wmBase_, &kWmBase, p);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !p->seat_) {
      // Version 5: the pointer's frame, axis source, stop and discrete events are all handled.
      p->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
      // Only the first seat announced is bound; its capabilities event then makes the pointer and
      // keyboard.
      wl_seat_add_listener(p->seat_, &kSeat, p);
    }
  }
  // A global that goes is ignored; objects already bound from it stay.
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

  static void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static constexpr xdg_wm_base_listener kWmBase = {Ping};

  // --- The toplevel ---
  static void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    // The acknowledgement comes before Draw's commit, so that commit applies this configure; the
    // size Draw uses was set by the toplevel configure sent earlier in the same sequence.
    xdg_surface_ack_configure(surface, serial);
    Of(data)->Draw();
  }
  static constexpr xdg_surface_listener kXdgSurface = {SurfaceConfigure};

  static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    Probe* p = Of(data);
    // A first configure may leave the size to the client.
    p->width_ = width > 0 ? width : 64;
    p->height_ = height > 0 ? height : 64;
  }
  static void ToplevelClose(void*, xdg_toplevel*) {}
  static void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
  static void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
  static constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                      ToplevelCapabilities};

  // Each buffer is attached once; when the compositor releases it, it is dropped from buffers_ and
  // destroyed, so the destructor frees only those still held.
  static void BufferRelease(void* data, wl_buffer* buffer) {
    auto& buffers = Of(data)->buffers_;
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
    wl_buffer_destroy(buffer);
  }
  static constexpr wl_buffer_listener kBuffer = {BufferRelease};

  // --- Input ---
  static void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    Probe* p = Of(data);
    // The null checks stop a repeated capabilities event from making a second pointer or keyboard.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !p->pointer_) {
      p->pointer_ = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(p->pointer_, &kPointer, p);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !p->keyboard_) {
      p->keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(p->keyboard_, &kKeyboard, p);
    }
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeat = {Capabilities, SeatName};

  static void Enter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x,
                    wl_fixed_t y) {
    // No pointer image over the surface, as a saver shows none.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    // Positions arrive as wl_fixed and are kept in surface coordinates as doubles; Button and Key
    // events leave x and y at 0.
    Of(data)->events_.push_back({Probe::Event::Kind::Enter, wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void Leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
  static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Of(data)->events_.push_back({Probe::Event::Kind::Motion, wl_fixed_to_double(x), wl_fixed_to_double(y)});
  }
  static void Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state) {
    Of(data)->events_.push_back(
        {Probe::Event::Kind::Button, 0, 0, button, state == WL_POINTER_BUTTON_STATE_PRESSED});
  }
  static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static void AxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static constexpr wl_pointer_listener kPointer = {Enter,      Leave,    Motion,       Button,      Axis,
                                                   Frame,      AxisSource, AxisStop, AxisDiscrete, AxisValue120};

  // The keymap is never read, since keys are recorded as raw codes; closing the fd keeps each
  // keymap event from leaking one.
  static void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
  static void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    Of(data)->events_.push_back({Probe::Event::Kind::Key, 0, 0, key, state == WL_KEYBOARD_KEY_STATE_PRESSED});
  }
  static void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
  static void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static constexpr wl_keyboard_listener kKeyboard = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};
};

// Connects and binds the globals in one roundtrip. Without a compositor, shm or xdg_wm_base the
// probe is marked failed; a seat is optional.
Probe::Probe(const std::string& socket, std::uint32_t colour) : colour_(colour) {
  display_ = wl_display_connect(socket.c_str());
  if (!display_) return;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &ProbeListeners::kRegistry, this);
  wl_display_roundtrip(display_);
  if (!compositor_ || !shm_ || !wmBase_) {
    failed_ = true;
    return;
  }
  surface_ = wl_compositor_create_surface(compositor_);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
  xdg_surface_add_listener(xdgSurface_, &ProbeListeners::kXdgSurface, this);
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  xdg_toplevel_add_listener(toplevel_, &ProbeListeners::kToplevel, this);
  xdg_toplevel_set_title(toplevel_, "probe");
  xdg_toplevel_set_fullscreen(toplevel_, nullptr);
  // This first commit has no buffer: under xdg-shell it asks for the first configure, and
  // attaching before that configure is an error. Drawing waits for SurfaceConfigure.
  wl_surface_commit(surface_);
  // Flushed here because nothing is dispatched until the first Dispatch.
  wl_display_flush(display_);
}

// Children go before the objects they were made from, and the display last.
Probe::~Probe() {
  if (!display_) return;
  for (wl_buffer* buffer : buffers_) wl_buffer_destroy(buffer);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
  if (surface_) wl_surface_destroy(surface_);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

// Uses libwayland's prepare/read/cancel protocol and never blocks. The loop empties the queue
// until prepare_read succeeds; poll with timeout 0 reads only what has already arrived, and
// otherwise the read is cancelled. Then everything queued is dispatched.
bool Probe::Dispatch() {
  if (!Connected()) return false;
  while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  pollfd p{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  // A negative result means the connection failed; failed_ stays set, so Connected and later
  // Dispatch calls return false.
  if (wl_display_dispatch_pending(display_) < 0) failed_ = true;
  // What the handlers asked (a pong, a hidden pointer, a buffer) goes out now.
  wl_display_flush(display_);
  return !failed_;
}

// A buffer of the configured size, all one colour; each buffer goes once it is released (or
// with the probe).
void Probe::Draw() {
  // A configure that keeps the shown size, such as a second 640x480, only commits again to apply
  // the acknowledgement and makes no new buffer.
  if (width_ == shownWidth_ && height_ == shownHeight_) {
    wl_surface_commit(surface_);
    return;
  }
  // XRGB8888 takes 4 bytes a pixel: 640x480 gives a stride of 2560 and a size of 1228800 bytes.
  const int stride = width_ * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * height_;
  const int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (fd >= 0) close(fd);
    failed_ = true;
    return;
  }
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    failed_ = true;
    return;
  }
  // The alpha byte is set though XRGB8888 ignores it: a colour of 0x2050A0 fills as 0xFF2050A0.
  std::fill_n(static_cast<std::uint32_t*>(pixels), size / 4, 0xFF000000u | colour_);
  // Only this process's mapping goes; the pixels stay in the memfd, which the compositor maps
  // through the pool.
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
  // Under wl_shm, a buffer made from a pool outlives the pool and the fd, so both go at once.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(buffer, &ProbeListeners::kBuffer, this);
  buffers_.push_back(buffer);
  wl_surface_attach(surface_, buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, width_, height_);
  wl_surface_commit(surface_);
  // From here Shown() is true until a configure of another size arrives.
  shownWidth_ = width_;
  shownHeight_ = height_;
}

}  // namespace toddle::waylandtest
