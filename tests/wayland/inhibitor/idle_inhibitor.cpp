// A window for the idle tests that holds off the session's idle on command: a small toplevel of
// one colour and, when asked, an idle inhibitor (zwp_idle_inhibitor_v1) on its surface.
//
//   toddle_idle_inhibitor        (commands on standard input, one a line)
//     inhibit     an inhibitor on the window's surface (kept if it has one)
//     release     the inhibitor goes (nothing happens if it has none)
// It prints "ready" once its window is mapped (the first configure answered with a buffer, and
// the compositor has that), then after each command "ok" once the compositor has handled it
// (a roundtrip), or "failed". It ends, with status 0, at the end of its input or on SIGTERM.
//
// Compositors honour an inhibitor only on a surface that is mapped and visible (KWin does not
// count a surface without a window; sway no hidden workspace's), hence the window. Run it as
// the session's user, in the session's environment.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr std::uint32_t kColour = 0x2E8B57;

struct Window {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  std::vector<wl_buffer*> buffers;  // not yet released
  int width = 0, height = 0;        // as configured (0: the client's choice)
  int shownWidth = 0, shownHeight = 0;
  bool configured = false;
  bool failed = false;

  // A buffer of the configured size (a small square when the compositor leaves it to us), all
  // one colour; each goes once the compositor releases it.
  void Draw() {
    const int w = width > 0 ? width : 160, h = height > 0 ? height : 120;
    if (w != shownWidth || h != shownHeight) {
      const int stride = w * 4;
      const std::size_t size = static_cast<std::size_t>(stride) * h;
      const int fd = memfd_create("inhibitor", MFD_CLOEXEC);
      void* pixels = MAP_FAILED;
      if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0) {
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      }
      if (pixels == MAP_FAILED) {
        if (fd >= 0) close(fd);
        failed = true;
        return;
      }
      std::fill_n(static_cast<std::uint32_t*>(pixels), size / 4, 0xFF000000u | kColour);
      munmap(pixels, size);
      wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
      wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
      wl_shm_pool_destroy(pool);
      close(fd);
      wl_buffer_add_listener(buffer, &kBuffer, this);
      buffers.push_back(buffer);
      wl_surface_attach(surface, buffer, 0, 0);
      wl_surface_damage_buffer(surface, 0, 0, w, h);
      shownWidth = w;
      shownHeight = h;
    }
    wl_surface_commit(surface);
  }

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w->compositor) {
      w->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !w->shm) {
      w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !w->shell) {
      w->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(w->shell, &kShell, w);
    } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0 && !w->inhibitManager) {
      w->inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
          wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

  static void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
  static constexpr xdg_wm_base_listener kShell = {Ping};

  static void Configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    w->Draw();
    w->configured = true;
  }
  static constexpr xdg_surface_listener kSurface = {Configure};

  static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    auto* w = static_cast<Window*>(data);
    w->width = width;
    w->height = height;
  }
  // The window stays until the tests end the program: the inhibitor lives on its surface.
  static void ToplevelClose(void*, xdg_toplevel*) {}
  static constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

  static void Release(void* data, wl_buffer* buffer) {
    auto& buffers = static_cast<Window*>(data)->buffers;
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
    wl_buffer_destroy(buffer);
  }
  static constexpr wl_buffer_listener kBuffer = {Release};

  // Connects and maps the window; false (with a word on standard error) when it cannot.
  bool Map() {
    display = wl_display_connect(nullptr);
    if (!display) {
      std::fprintf(stderr, "toddle_idle_inhibitor: no Wayland display\n");
      return false;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, this);
    if (wl_display_roundtrip(display) < 0) return false;
    if (!compositor || !shm || !shell || !inhibitManager) {
      std::fprintf(stderr, "toddle_idle_inhibitor: the compositor lacks wl_compositor, wl_shm, xdg_wm_base or %s\n",
                   zwp_idle_inhibit_manager_v1_interface.name);
      return false;
    }
    surface = wl_compositor_create_surface(compositor);
    xdgSurface = xdg_wm_base_get_xdg_surface(shell, surface);
    xdg_surface_add_listener(xdgSurface, &kSurface, this);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, this);
    xdg_toplevel_set_title(toplevel, "idle inhibitor");
    // The first commit has no buffer: the compositor answers with a configure, and the buffer
    // committed in answer maps the window.
    wl_surface_commit(surface);
    while (!configured && !failed && wl_display_dispatch(display) >= 0) {
    }
    return configured && !failed && wl_display_roundtrip(display) >= 0;
  }

  bool Handle(const std::string& command) {
    if (command == "inhibit") {
      if (!inhibitor) inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitManager, surface);
    } else if (command == "release") {
      if (inhibitor) zwp_idle_inhibitor_v1_destroy(inhibitor);
      inhibitor = nullptr;
    } else {
      return false;
    }
    return wl_display_roundtrip(display) >= 0 && !failed;
  }

  ~Window() {
    if (!display) return;
    if (inhibitor) zwp_idle_inhibitor_v1_destroy(inhibitor);
    for (wl_buffer* buffer : buffers) wl_buffer_destroy(buffer);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
    if (inhibitManager) zwp_idle_inhibit_manager_v1_destroy(inhibitManager);
    if (shell) xdg_wm_base_destroy(shell);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
  }
};

void Answer(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // SIGTERM arrives as a readable descriptor, beside the commands and the compositor's events.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
  // A closed reader of the answers ends the program quietly, at the next answer's write.
  signal(SIGPIPE, SIG_IGN);

  Window window;
  if (signals < 0 || !window.Map()) {
    Answer("failed");
    if (signals >= 0) close(signals);
    return 1;
  }
  Answer("ready");

  std::string pending;  // what came on standard input after the last whole line
  bool running = true;
  while (running) {
    // The compositor's events (pings, configures, releases) are handled while commands wait.
    while (wl_display_prepare_read(window.display) != 0) wl_display_dispatch_pending(window.display);
    wl_display_flush(window.display);
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(window.display), POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      wl_display_cancel_read(window.display);
      continue;
    }
    if (fds[1].revents & POLLIN) {
      wl_display_read_events(window.display);
    } else {
      wl_display_cancel_read(window.display);
    }
    if (wl_display_dispatch_pending(window.display) < 0 || (fds[1].revents & (POLLERR | POLLHUP))) break;
    if (fds[2].revents & POLLIN) break;
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char chunk[256];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        Answer(window.Handle(line) ? "ok" : "failed");
        running = !window.failed && wl_display_get_error(window.display) == 0;
      }
    }
  }
  close(signals);
  return 0;
}
