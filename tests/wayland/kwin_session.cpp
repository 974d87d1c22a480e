// The Wayland tests' rig on KWin.
#include "kwin_session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "plasma-shell-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toddle::waylandtest {

// --- KWin -----------------------------------------------------------------------------------

KWin::KWin(const std::string& output, int outputs, const std::string& scale) : CompositorSession("DBUS_SESSION_BUS_ADDRESS") {
  // The input program is one KWin trusts with fake input, by its path. The script runs KWin
  // under dbus-run-session, so the PID it prints is KWin's, not the script's. Generous: KWin
  // takes a few seconds to come up on a slow, busy machine.
  input_ = CopyForSession(TODDLE_KWIN_INPUT, Dir());
  Launch("kwin", TODDLE_KWIN_SCRIPT,
         {"--output", output, "--outputs", std::to_string(outputs), "--scale", scale, "--trust",
          input_ + ":org_kde_kwin_fake_input"},
         0755, 60s, false);
}

KWin::~KWin() = default;

Frame KWin::Shot(const std::string& output) {
  if (screenshot_.empty()) screenshot_ = CopyForSession(TODDLE_KWIN_SCREENSHOT, Dir());
  // Written by the session's user, in its runtime folder.
  const std::string file = RuntimeDir() + "/shot-" + std::to_string(++files_) + ".ppm";
  // GLib's allocations that live as long as the process are no leak of the rig's.
  std::unique_ptr<Process> shot =
      Start({screenshot_, output, file}, {"ASAN_OPTIONS=detect_leaks=0"}, Dir() + "/screenshot.txt");
  const bool ok = shot->ExitStatus(30s) == 0;
  Frame frame = ok ? DecodePpm(ReadText(file)) : Frame{};
  std::remove(file.c_str());
  return frame;
}

// --- Outputs (kde_output_device_v2, kde_output_management_v2) ------------------------------

namespace {

struct Device {
  kde_output_device_v2* device = nullptr;
  std::string name;
  bool enabled = false;
};

// A connection that lists KWin's output devices, and can change them.
struct OutputManagement {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  kde_output_management_v2* management = nullptr;
  std::vector<std::unique_ptr<Device>> devices;
  int answer = 0;  // 1 applied, -1 failed

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* m = static_cast<OutputManagement*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= 2) {
      auto d = std::make_unique<Device>();
      d->device = static_cast<kde_output_device_v2*>(wl_registry_bind(registry, name, &kde_output_device_v2_interface, 2));
      kde_output_device_v2_add_listener(d->device, &kDevice, d.get());
      m->devices.push_back(std::move(d));
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
      m->management = static_cast<kde_output_management_v2*>(
          wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
    }
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

  static void Geometry(void*, kde_output_device_v2*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {}
  static void CurrentMode(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
  static void Mode(void*, kde_output_device_v2*, kde_output_device_mode_v2* mode) {
    // Nothing here needs the modes.
    kde_output_device_mode_v2_destroy(mode);
  }
  static void Done(void*, kde_output_device_v2*) {}
  static void Scale(void*, kde_output_device_v2*, wl_fixed_t) {}
  static void Edid(void*, kde_output_device_v2*, const char*) {}
  static void Enabled(void* data, kde_output_device_v2*, std::int32_t enabled) {
    static_cast<Device*>(data)->enabled = enabled != 0;
  }
  static void Uuid(void*, kde_output_device_v2*, const char*) {}
  static void SerialNumber(void*, kde_output_device_v2*, const char*) {}
  static void EisaId(void*, kde_output_device_v2*, const char*) {}
  static void Capabilities(void*, kde_output_device_v2*, std::uint32_t) {}
  static void Overscan(void*, kde_output_device_v2*, std::uint32_t) {}
  static void VrrPolicy(void*, kde_output_device_v2*, std::uint32_t) {}
  static void RgbRange(void*, kde_output_device_v2*, std::uint32_t) {}
  static void Name(void* data, kde_output_device_v2*, const char* name) { static_cast<Device*>(data)->name = name; }
  static constexpr kde_output_device_v2_listener kDevice = {Geometry,     Mode,         CurrentMode, Done,
                                                           Scale,        Edid,         Enabled,     Uuid,
                                                           SerialNumber, EisaId,       Capabilities, Overscan,
                                                           VrrPolicy,    RgbRange,     Name};

  static void Applied(void* data, kde_output_configuration_v2*) { static_cast<OutputManagement*>(data)->answer = 1; }
  static void Failed(void* data, kde_output_configuration_v2*) { static_cast<OutputManagement*>(data)->answer = -1; }
  static constexpr kde_output_configuration_v2_listener kConfiguration = {Applied, Failed};

  explicit OutputManagement(const std::string& socket) {
    display = wl_display_connect(socket.c_str());
    if (!display) return;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, this);
    // The globals, then what each device says of itself.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
  }
  ~OutputManagement() {
    if (!display) return;
    for (auto& d : devices) kde_output_device_v2_destroy(d->device);
    if (management) kde_output_management_v2_destroy(management);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
  }

  bool Enable(const std::string& name, bool enabled) {
    const auto d = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d->name == name; });
    if (!management || d == devices.end()) return false;
    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(management);
    kde_output_configuration_v2_add_listener(configuration, &kConfiguration, this);
    kde_output_configuration_v2_enable(configuration, (*d)->device, enabled ? 1 : 0);
    kde_output_configuration_v2_apply(configuration);
    answer = 0;
    while (answer == 0 && wl_display_dispatch(display) >= 0) {
    }
    kde_output_configuration_v2_destroy(configuration);
    wl_display_roundtrip(display);
    return answer == 1;
  }
};

}  // namespace

std::vector<std::string> KWin::Outputs() {
  std::vector<std::string> names;
  OutputManagement m(socket_);
  for (const auto& d : m.devices) {
    if (d->enabled) names.push_back(d->name);
  }
  return names;
}

bool KWin::SetEnabled(const std::string& name, bool enabled) {
  OutputManagement m(socket_);
  return m.Enable(name, enabled);
}

// --- Fake input -----------------------------------------------------------------------------

FakeInput::FakeInput(KWin& kwin) : program_(kwin.Command({kwin.InputProgram()})) {
  connected_ = program_.Read() == "ready";
}

bool FakeInput::Send(const std::string& command) { return connected_ && program_.Ask(command) == "ok"; }

bool FakeInput::MovePointer(int x, int y) { return Send("move " + std::to_string(x) + " " + std::to_string(y)); }

bool FakeInput::Click() { return Send("click"); }

bool FakeInput::PressKey(std::uint32_t key) { return Send("key " + std::to_string(key)); }

// --- The desktop ----------------------------------------------------------------------------

struct Desktop::Client {
  struct Screen {
    Client* client = nullptr;
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* logical = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // logical pixels
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    org_kde_plasma_surface* plasma = nullptr;
    wp_viewport* viewport = nullptr;
    bool mapped = false;  // its buffer committed after the first configure

    ~Screen() {
      if (plasma) org_kde_plasma_surface_destroy(plasma);
      if (toplevel) xdg_toplevel_destroy(toplevel);
      if (xdgSurface) xdg_surface_destroy(xdgSurface);
      if (viewport) wp_viewport_destroy(viewport);
      if (surface) wl_surface_destroy(surface);
      if (logical) zxdg_output_v1_destroy(logical);
      if (output) wl_output_destroy(output);
    }
  };

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  org_kde_plasma_shell* plasma = nullptr;
  wp_viewporter* viewporter = nullptr;
  zxdg_output_manager_v1* outputs = nullptr;
  wl_buffer* pixel = nullptr;  // one pixel of the colour, stretched over each output
  std::vector<std::unique_ptr<Screen>> screens;

  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* c = static_cast<Client*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name) {
      c->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (i == wl_shm_interface.name) {
      c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == xdg_wm_base_interface.name) {
      c->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      xdg_wm_base_add_listener(c->shell, &kShell, c);
    } else if (i == org_kde_plasma_shell_interface.name) {
      c->plasma = static_cast<org_kde_plasma_shell*>(
          wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, std::min(version, 8u)));
    } else if (i == wp_viewporter_interface.name) {
      c->viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (i == zxdg_output_manager_v1_interface.name) {
      c->outputs = static_cast<zxdg_output_manager_v1*>(
          wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
    } else if (i == wl_output_interface.name) {
      auto s = std::make_unique<Screen>();
      s->client = c;
      s->name = name;
      s->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
      if (c->pixel) c->Describe(*s);  // an output that came later
      c->screens.push_back(std::move(s));
    }
  }
  static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& screens = static_cast<Client*>(data)->screens;
    screens.erase(std::remove_if(screens.begin(), screens.end(), [&](const auto& s) { return s->name == name; }),
                  screens.end());
  }
  static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};

  static void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
  static constexpr xdg_wm_base_listener kShell = {Ping};

  static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    static_cast<Screen*>(data)->x = x;
    static_cast<Screen*>(data)->y = y;
  }
  static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    static_cast<Screen*>(data)->width = width;
    static_cast<Screen*>(data)->height = height;
  }
  static void OutputDone(void* data, zxdg_output_v1*) {
    auto* s = static_cast<Screen*>(data);
    s->client->Place(*s);
  }
  static void OutputName(void*, zxdg_output_v1*, const char*) {}
  static void OutputDescription(void*, zxdg_output_v1*, const char*) {}
  static constexpr zxdg_output_v1_listener kLogical = {LogicalPosition, LogicalSize, OutputDone, OutputName,
                                                       OutputDescription};

  static void Configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto* s = static_cast<Screen*>(data);
    wl_surface_attach(s->surface, s->client->pixel, 0, 0);
    wl_surface_damage_buffer(s->surface, 0, 0, 1, 1);
    wl_surface_commit(s->surface);
    s->mapped = true;
  }
  static constexpr xdg_surface_listener kSurface = {Configure};
  static void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
  static void ToplevelClose(void*, xdg_toplevel*) {}
  static constexpr xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

  void Describe(Screen& s) {
    s.logical = zxdg_output_manager_v1_get_xdg_output(outputs, s.output);
    zxdg_output_v1_add_listener(s.logical, &kLogical, &s);
  }

  // A desktop surface over the output's logical box, made once the output has described itself,
  // and moved with it.
  void Place(Screen& s) {
    if (!pixel || s.width <= 0 || s.height <= 0) return;
    if (s.surface) {
      org_kde_plasma_surface_set_position(s.plasma, s.x, s.y);
      wp_viewport_set_destination(s.viewport, s.width, s.height);
      wl_surface_commit(s.surface);
      return;
    }
    s.surface = wl_compositor_create_surface(compositor);
    s.viewport = wp_viewporter_get_viewport(viewporter, s.surface);
    wp_viewport_set_destination(s.viewport, s.width, s.height);
    s.xdgSurface = xdg_wm_base_get_xdg_surface(shell, s.surface);
    xdg_surface_add_listener(s.xdgSurface, &kSurface, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
    xdg_toplevel_add_listener(s.toplevel, &kToplevel, &s);
    xdg_toplevel_set_title(s.toplevel, "desktop");
    s.plasma = org_kde_plasma_shell_get_surface(plasma, s.surface);
    org_kde_plasma_surface_set_role(s.plasma, ORG_KDE_PLASMA_SURFACE_ROLE_DESKTOP);
    org_kde_plasma_surface_set_position(s.plasma, s.x, s.y);
    // The first commit has no buffer: KWin answers with a configure.
    wl_surface_commit(s.surface);
  }

  Client(const std::string& socket, std::uint32_t colour) {
    display = wl_display_connect(socket.c_str());
    if (!display) return;
    const int fd = memfd_create("desktop", MFD_CLOEXEC);
    const std::uint32_t xrgb = 0xFF000000u | colour;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, this);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !shell || !plasma || !viewporter || !outputs || fd < 0 || pwrite(fd, &xrgb, 4, 0) != 4) {
      if (fd >= 0) close(fd);
      return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    pixel = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    for (auto& s : screens) Describe(*s);
    Settle();
  }

  ~Client() {
    if (!display) return;
    screens.clear();
    if (pixel) wl_buffer_destroy(pixel);
    if (outputs) zxdg_output_manager_v1_destroy(outputs);
    if (viewporter) wp_viewporter_destroy(viewporter);
    if (plasma) org_kde_plasma_shell_destroy(plasma);
    if (shell) xdg_wm_base_destroy(shell);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
  }

  // Handles what KWin has sent until every output has its desktop surface mapped (and KWin has
  // taken the commit), at most a few rounds.
  bool Settle() {
    if (!pixel) return false;
    for (int round = 0; round < 10; ++round) {
      if (wl_display_roundtrip(display) < 0) return false;
      if (std::all_of(screens.begin(), screens.end(), [](const auto& s) { return s->mapped; })) {
        return wl_display_roundtrip(display) >= 0;
      }
    }
    return false;
  }
};

Desktop::Desktop(KWin& kwin, std::uint32_t colour)
    : client_(std::make_unique<Client>(kwin.Socket(), colour)), colour_(colour) {}

Desktop::~Desktop() = default;

bool Desktop::Settle() { return client_->Settle(); }

bool Desktop::Shown(KWin& kwin) {
  if (!Settle()) return false;
  for (const std::string& name : kwin.Outputs()) {
    const Frame f = kwin.Shot(name);
    if (f.width == 0 || PixelsOtherThan(f, {0, 0, f.width, f.height}, colour_) != 0) return false;
  }
  return true;
}

}  // namespace toddle::waylandtest
