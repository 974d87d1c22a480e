// lean-wayland: the floor of the Wayland benchmark, the least an animated saver can be on a
// Wayland compositor, as lean.scr is on Windows. One fullscreen xdg toplevel, black, and a
// picture the size of a walking frame (89 x 99, 32-bit pixels) moved diagonally by the sprite's
// step (50 twips: 10 pixels every three ticks) every 200 ms, turning at the edges. Two
// shared-memory buffers: a step is drawn into one the compositor has released (its old box
// filled black, the picture put at the new box), only the old and the new box are damaged, and
// no step is drawn before the compositor's frame callback for the last one. It hides the
// pointer and ends on a click, a key or the third change of the pointer position, when the
// compositor closes it or goes, and on SIGTERM or SIGINT, always with status 0.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kPictureWidth = 89, kPictureHeight = 99;
constexpr int kTwipsStep = 50, kTwipsPerPixel = 15;
constexpr long kTickNs = 200'000'000;

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;   // held by the compositor
  bool drawn = false;  // black with the picture at `box`
  Rect box;
};

struct Lean {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_callback* frame = nullptr;  // the last commit's frame callback, until it is done

  // Two buffers of the surface's size in one pool.
  Buffer buffers[2];
  void* pool = nullptr;
  std::size_t poolSize = 0;
  int width = 0, height = 0;  // the buffers' size
  int configuredWidth = 0, configuredHeight = 0;
  bool configured = false;

  std::uint32_t picture[kPictureWidth * kPictureHeight];
  int x = 0, y = 0;  // twips
  int dx = kTwipsStep, dy = kTwipsStep;
  Rect shown;           // the picture's box in the last commit
  bool stepped = true;  // a step not yet drawn (the first frame too)

  bool pointerKnown = false;
  double lastX = 0, lastY = 0;
  int moves = 0;
  bool done = false;

  Rect Box() const { return {x / kTwipsPerPixel, y / kTwipsPerPixel, kPictureWidth, kPictureHeight}; }

  void Step() {
    x += dx;
    y += dy;
    if (x < 0 || x / kTwipsPerPixel + kPictureWidth > width) dx = -dx, x += 2 * dx;
    if (y < 0 || y / kTwipsPerPixel + kPictureHeight > height) dy = -dy, y += 2 * dy;
    stepped = true;
  }

  void Fill(Buffer& b, const Rect& r) {
    const int right = std::min(width, r.left + r.width), bottom = std::min(height, r.top + r.height);
    for (int row = std::max(0, r.top); row < bottom; ++row) {
      std::uint32_t* line = b.pixels + static_cast<std::size_t>(row) * width;
      std::fill(line + std::max(0, r.left), line + std::max(0, right), 0xFF000000u);
    }
  }

  void Put(Buffer& b, const Rect& r) {
    const int columns = std::min(kPictureWidth, width - r.left), rows = std::min(kPictureHeight, height - r.top);
    for (int row = 0; row < rows; ++row) {
      std::memcpy(b.pixels + static_cast<std::size_t>(r.top + row) * width + r.left, picture + row * kPictureWidth,
                  static_cast<std::size_t>(std::max(0, columns)) * 4);
    }
  }

  bool MakeBuffers(int w, int h);
  void DropBuffers();
  void Draw();
};

// --- Listeners ---------------------------------------------------------------------------------

Lean* Of(void* data) { return static_cast<Lean*>(data); }

void BufferRelease(void* data, wl_buffer* buffer) {
  for (Buffer& b : Of(data)->buffers) {
    if (b.buffer == buffer) b.busy = false;
  }
  Of(data)->Draw();
}
constexpr wl_buffer_listener kBuffer = {BufferRelease};

void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  Of(data)->frame = nullptr;
  Of(data)->Draw();
}
constexpr wl_callback_listener kFrame = {FrameDone};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
constexpr xdg_wm_base_listener kWmBase = {Ping};

void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  Lean* l = Of(data);
  xdg_surface_ack_configure(surface, serial);
  // 0 leaves the size to the client: any will do until the fullscreen size comes.
  const int w = l->configuredWidth > 0 ? l->configuredWidth : 640;
  const int h = l->configuredHeight > 0 ? l->configuredHeight : 480;
  if (w != l->width || h != l->height) {
    l->DropBuffers();
    if (!l->MakeBuffers(w, h)) {
      l->done = true;
      return;
    }
  }
  l->configured = true;
  l->stepped = true;
  l->Draw();
}
constexpr xdg_surface_listener kXdgSurface = {SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
  Of(data)->configuredWidth = w;
  Of(data)->configuredHeight = h;
}
void ToplevelClose(void* data, xdg_toplevel*) { Of(data)->done = true; }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

void PointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void PointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t fx, wl_fixed_t fy) {
  Lean* l = Of(data);
  const double px = wl_fixed_to_double(fx), py = wl_fixed_to_double(fy);
  if (l->pointerKnown && (px != l->lastX || py != l->lastY) && ++l->moves > 2) l->done = true;
  l->pointerKnown = true;
  l->lastX = px;
  l->lastY = py;
}
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) Of(data)->done = true;
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
constexpr wl_pointer_listener kPointer = {PointerEnter,      PointerLeave,    PointerMotion,
                                          PointerButton,     PointerAxis,     PointerFrame,
                                          PointerAxisSource, PointerAxisStop, PointerAxisDiscrete,
                                          PointerAxisValue120};

void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) Of(data)->done = true;
}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener kKeyboard = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

void Capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  Lean* l = Of(data);
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !l->pointer) {
    l->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(l->pointer, &kPointer, l);
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !l->keyboard) {
    l->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(l->keyboard, &kKeyboard, l);
  }
}
void SeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeat = {Capabilities, SeatName};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  Lean* l = Of(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    l->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    l->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    l->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(l->wmBase, &kWmBase, l);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !l->seat && version >= 5) {
    l->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(l->seat, &kSeat, l);
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

// --- Buffers and drawing -------------------------------------------------------------------

bool Lean::MakeBuffers(int w, int h) {
  const std::size_t one = static_cast<std::size_t>(w) * h * 4;
  const int fd = memfd_create("lean-wayland", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(2 * one)) != 0) {
    close(fd);
    return false;
  }
  void* memory = mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* shmPool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(2 * one));
  close(fd);
  for (int i = 0; i < 2; ++i) {
    Buffer& b = buffers[i];
    b.buffer = wl_shm_pool_create_buffer(shmPool, static_cast<std::int32_t>(i * one), w, h, w * 4,
                                         WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(b.buffer, &kBuffer, this);
    b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + i * one);
    b.busy = false;
    b.drawn = false;
  }
  wl_shm_pool_destroy(shmPool);
  pool = memory;
  poolSize = 2 * one;
  width = w;
  height = h;
  // The picture starts inside the new size.
  x = std::min(x, std::max(0, (w - kPictureWidth) * kTwipsPerPixel));
  y = std::min(y, std::max(0, (h - kPictureHeight) * kTwipsPerPixel));
  shown = {0, 0, w, h};
  return true;
}

void Lean::DropBuffers() {
  for (Buffer& b : buffers) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (pool) munmap(pool, poolSize);
  pool = nullptr;
}

// Draws a step when there is one, the compositor has shown the last, and a buffer is free.
void Lean::Draw() {
  if (!configured || !stepped || frame || done) return;
  Buffer* b = !buffers[0].busy ? &buffers[0] : !buffers[1].busy ? &buffers[1] : nullptr;
  if (!b || !b->buffer) return;
  const Rect box = Box();
  if (b->drawn) {
    Fill(*b, b->box);
  } else {
    Fill(*b, {0, 0, width, height});
  }
  Put(*b, box);
  b->box = box;
  b->drawn = true;
  b->busy = true;
  wl_surface_attach(surface, b->buffer, 0, 0);
  wl_surface_damage_buffer(surface, shown.left, shown.top, shown.width, shown.height);
  wl_surface_damage_buffer(surface, box.left, box.top, box.width, box.height);
  frame = wl_surface_frame(surface);
  wl_callback_add_listener(frame, &kFrame, this);
  wl_surface_commit(surface);
  shown = box;
  stepped = false;
}

}  // namespace

int main() {
  // The ending signals are read from a descriptor, so that they are handled in the loop.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);

  static Lean lean;
  for (int row = 0; row < kPictureHeight; ++row) {
    // A few colours, as a frame's palette gives: blue rising, green falling, red half.
    const std::uint32_t i = static_cast<std::uint32_t>(row * 7) & 0xFF;
    std::fill_n(lean.picture + row * kPictureWidth, kPictureWidth, 0xFF000000u | 128u << 16 | (255 - i) << 8 | i);
  }
  lean.display = wl_display_connect(nullptr);
  if (!lean.display) {
    std::fputs("lean-wayland: no Wayland session\n", stderr);
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(lean.display);
  wl_registry_add_listener(registry, &kRegistry, &lean);
  wl_display_roundtrip(lean.display);
  if (!lean.compositor || !lean.shm || !lean.wmBase) {
    std::fputs("lean-wayland: the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base\n", stderr);
    return 1;
  }
  lean.surface = wl_compositor_create_surface(lean.compositor);
  lean.xdgSurface = xdg_wm_base_get_xdg_surface(lean.wmBase, lean.surface);
  xdg_surface_add_listener(lean.xdgSurface, &kXdgSurface, &lean);
  lean.toplevel = xdg_surface_get_toplevel(lean.xdgSurface);
  xdg_toplevel_add_listener(lean.toplevel, &kToplevel, &lean);
  xdg_toplevel_set_title(lean.toplevel, "lean-wayland");
  xdg_toplevel_set_fullscreen(lean.toplevel, nullptr);
  wl_surface_commit(lean.surface);

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  const itimerspec every{{0, kTickNs}, {0, kTickNs}};
  timerfd_settime(timer, 0, &every, nullptr);

  while (!lean.done) {
    while (wl_display_prepare_read(lean.display) != 0) wl_display_dispatch_pending(lean.display);
    if (wl_display_flush(lean.display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(lean.display);
      break;
    }
    pollfd fds[3] = {{wl_display_get_fd(lean.display), POLLIN, 0}, {timer, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      wl_display_cancel_read(lean.display);
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(lean.display) < 0) break;
    } else {
      wl_display_cancel_read(lean.display);
    }
    if (fds[0].revents & (POLLERR | POLLHUP)) break;
    if (wl_display_dispatch_pending(lean.display) < 0) break;
    if (fds[1].revents & POLLIN) {
      std::uint64_t expirations = 0;
      if (read(timer, &expirations, sizeof expirations) == sizeof expirations && lean.width > 0) {
        // Missed ticks are not made up.
        lean.Step();
        lean.Draw();
      }
    }
    if (fds[2].revents & POLLIN) break;
  }
  // Everything goes with the connection; the objects are freed first all the same.
  if (lean.frame) wl_callback_destroy(lean.frame);
  lean.DropBuffers();
  if (lean.pointer) wl_pointer_destroy(lean.pointer);
  if (lean.keyboard) wl_keyboard_destroy(lean.keyboard);
  if (lean.seat) wl_seat_destroy(lean.seat);
  xdg_toplevel_destroy(lean.toplevel);
  xdg_surface_destroy(lean.xdgSurface);
  wl_surface_destroy(lean.surface);
  xdg_wm_base_destroy(lean.wmBase);
  wl_shm_destroy(lean.shm);
  wl_compositor_destroy(lean.compositor);
  wl_registry_destroy(registry);
  wl_display_disconnect(lean.display);
  close(timer);
  close(signals);
  return 0;
}
