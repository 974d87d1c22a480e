// The Wayland backend: the compositor's events decoded, the covers' backdrops, and the
// window's presenter.
#include "backends/wayland/wayland_platform.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "backends/software/keysyms.h"
#include "backends/wayland/backdrop.h"
#include "backends/wayland/box_presenter.h"
#include "backends/wayland/shm_presenter.h"
#include "backends/wayland/surface_scale.h"
#include "fractional-scale-v1-client-protocol.h"
#include "model/display_scale.h"
#include "model/form.h"
#include "single-pixel-buffer-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace toddle::wayland {
namespace {

// Sizes from the compositor (a configure's, an output mode's) are kept to what a screen can
// be, so that a size times the output's scale (at most 16) stays far inside an int.
constexpr int kMaxSize = 32768;

// The compositor's message with the last protocol error. The client library logs it just
// before it reports the error; ReportProtocolError says it in its own one line instead.
std::string compositorMessage;

// The client library's log: the line of a protocol error ("<interface>@<id>: error <code>:
// <message>") is kept for that report, every other line goes to standard error as before.
void LibraryLog(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  if (!std::strstr(format, ": error %d: %s")) {
    std::fputs(line, stderr);
    return;
  }
  std::string text = line;
  const std::size_t error = text.find(": error ");
  const std::size_t message = error == std::string::npos ? error : text.find(": ", error + 8);
  compositorMessage = message == std::string::npos ? "" : text.substr(message + 2);
  while (!compositorMessage.empty() && compositorMessage.back() == '\n') compositorMessage.pop_back();
}

}  // namespace

// One output, as the compositor describes it.
struct Output {
  WaylandPlatform* platform = nullptr;
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  int modeWidth = 0, modeHeight = 0;  // the current mode, in the output's pixels
  std::unique_ptr<struct Cover> cover;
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

  ~Cover() {
    backdrop.reset();
    if (fractional) wp_fractional_scale_v1_destroy(fractional);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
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

// The protocol's listeners, each handing its event to the platform.
struct Listeners {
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
      wl_seat_add_listener(p->seat_, &kSeat, p);
    } else if (i == wl_output_interface.name) {
      p->AddOutput(static_cast<wl_output*>(
                       wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 2))),
                   name);
    }
  }
  static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandPlatform*>(data)->RemoveOutput(name);
  }
  static constexpr wl_registry_listener kRegistry = {&Global, &GlobalRemove};

  static void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
  static constexpr xdg_wm_base_listener kShell = {&Ping};

  // wl_output, version 2.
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

  static void Capabilities(void* data, wl_seat*, std::uint32_t caps) {
    static_cast<WaylandPlatform*>(data)->SeatCapabilities(caps);
  }
  static void SeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeat = {&Capabilities, &SeatName};

  static void Enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    static_cast<WaylandPlatform*>(data)->PointerEntered(surface, serial);
  }
  static void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    auto* p = static_cast<WaylandPlatform*>(data);
    p->pointerInside_ = false;
    p->pointerCover_ = nullptr;
  }
  static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    static_cast<WaylandPlatform*>(data)->PointerMotion(wl_fixed_to_double(x), wl_fixed_to_double(y));
  }
  static void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                            std::uint32_t state) {
    static_cast<WaylandPlatform*>(data)->Button(button, state);
  }
  static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static constexpr wl_pointer_listener kPointer = {&Enter,      &Leave,    &Motion,       &PointerButton, &Axis,
                                                   &Frame,      &AxisSource, &AxisStop, &AxisDiscrete, nullptr};

  static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    static_cast<WaylandPlatform*>(data)->Keymap(format, fd, size);
  }
  static void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    static_cast<WaylandPlatform*>(data)->Key(key, state);
  }
  static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                        std::uint32_t locked, std::uint32_t group) {
    static_cast<WaylandPlatform*>(data)->Modifiers(depressed, latched, locked, group);
  }
  static void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static constexpr wl_keyboard_listener kKeyboard = {&Keymap, &KeyboardEnter, &KeyboardLeave, &Key, &Modifiers,
                                                     &RepeatInfo};
};

WaylandPlatform::WaylandPlatform(wl_display* display, host::EndingSignals& signals)
    : display_(display), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  wl_log_set_handler_client(&LibraryLog);
  WatchEvents(*this, signals);
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &Listeners::kRegistry, this);
  // The globals, then what each bound object says of itself (outputs: mode and scale).
  wl_display_roundtrip(display_);
  wl_display_roundtrip(display_);
  if (!outputs_.empty()) {
    const Output& first = *outputs_.front();
    SetWindowSize(first.modeWidth > 0 ? first.modeWidth : 1024, first.modeHeight > 0 ? first.modeHeight : 768);
    SetDisplayDpi(host::kDesignDpi * first.scale);
  }
}

WaylandPlatform::~WaylandPlatform() {
  // The presenter's subsurface and buffers go before the surface they are on.
  DropPresenter();
  animated_ = nullptr;
  pointerCover_ = nullptr;
  for (auto& o : outputs_) {
    o->cover.reset();
    wl_output_destroy(o->output);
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

// --- Outputs and their covers ----------------------------------------------------------------

void WaylandPlatform::AddOutput(wl_output* output, std::uint32_t name) {
  auto o = std::make_unique<Output>();
  o->platform = this;
  o->output = output;
  o->name = name;
  wl_output_add_listener(output, &Listeners::kOutput, o.get());
  outputs_.push_back(std::move(o));
  // An output that comes while the saver shows is covered once it has described itself.
}

void WaylandPlatform::RemoveOutput(std::uint32_t name) {
  const auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->name == name; });
  if (it == outputs_.end()) return;
  std::unique_ptr<Output> gone = std::move(*it);
  outputs_.erase(it);
  if (pointerCover_ && pointerCover_->output == gone.get()) pointerCover_ = nullptr;
  const bool wasAnimated = animated_ && animated_->output == gone.get();
  if (wasAnimated) {
    DropPresenter();
    animated_ = nullptr;
  }
  // The window moves to the next covered output at once.
  if (wasAnimated) {
    for (auto& o : outputs_) {
      if (o->cover) {
        Animate(o->cover.get());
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
  if (gone->cover) goneSurfaces_.push_back(std::exchange(gone->cover->surface, nullptr));
  gone->cover.reset();
  gone->gone = true;
  goneOutputs_.push_back(std::move(gone));
}

void WaylandPlatform::DropGone() {
  for (wl_surface* s : goneSurfaces_) wl_surface_destroy(s);
  for (const auto& o : goneOutputs_) wl_output_destroy(o->output);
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
    if (!animated_) Animate(output.cover.get());
    FullscreenAgain();
    return;
  }
  // A new scale or mode: the window is made again at its new size, a cover's backdrop follows.
  if (output.cover->configured) Configured(*output.cover);
}

void WaylandPlatform::ShowWindow() {
  if (shown_ || WindowLost()) return;
  shown_ = true;
  for (auto& o : outputs_) CoverOutput(*o);
  if (!outputs_.empty()) Animate(outputs_.front()->cover.get());
}

void WaylandPlatform::CoverOutput(Output& output) {
  if (output.cover || !compositor_ || !shell_) return;
  auto c = std::make_unique<struct Cover>();
  c->platform = this;
  c->output = &output;
  c->surface = wl_compositor_create_surface(compositor_);
  c->backdrop = std::make_unique<Backdrop>(Offered(), c->surface);
  // A fractional scale is drawn at only with the viewporter, in a subsurface of what is painted.
  if (fractionalScale_ && viewporter_ && subcompositor_) {
    c->fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScale_, c->surface);
    wp_fractional_scale_v1_add_listener(c->fractional, &Listeners::kFractionalScale, c.get());
  }
  c->xdgSurface = xdg_wm_base_get_xdg_surface(shell_, c->surface);
  xdg_surface_add_listener(c->xdgSurface, &Listeners::kSurface, c.get());
  c->toplevel = xdg_surface_get_toplevel(c->xdgSurface);
  xdg_toplevel_add_listener(c->toplevel, &Listeners::kToplevel, c.get());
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

void WaylandPlatform::Animate(struct Cover* cover) {
  animated_ = cover;
  if (cover && cover->configured) Configured(*cover);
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

Globals WaylandPlatform::Offered() const {
  Globals g;
  g.compositor = compositor_;
  g.shm = shm_;
  g.subcompositor = subcompositor_;
  g.viewporter = viewporter_;
  g.singlePixel = singlePixel_;
  g.fractionalScale = fractionalScale_;
  return g;
}

// The window's presenter: a backdrop and a subsurface of what is painted; a compositor without
// subsurfaces gets buffers of the whole window.
void WaylandPlatform::MakePresenter() {
  if (WindowLost() || !animated_ || !animated_->configured || !shm_) return;
  struct Cover& c = *animated_;
  if (subcompositor_) {
    UsePresenter(std::make_unique<BoxPresenter>(Offered(), c.surface, *c.backdrop, WindowWidth(), WindowHeight(),
                                                c.LogicalWidth(), c.LogicalHeight(), c.Scale()));
    return;
  }
  c.backdrop->Forget();
  UsePresenter(
      std::make_unique<ShmPresenter>(shm_, c.surface, WindowWidth(), WindowHeight(), c.Scale().WholeFactor()));
}

// --- Input -----------------------------------------------------------------------------------

void WaylandPlatform::SeatCapabilities(std::uint32_t caps) {
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &Listeners::kPointer, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointerInside_ = false;
    pointerCover_ = nullptr;
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &Listeners::kKeyboard, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
  }
}

struct Cover* WaylandPlatform::CoverOf(wl_surface* surface) {
  if (!surface) return nullptr;
  for (auto& o : outputs_) {
    if (o->cover && o->cover->surface == surface) return o->cover.get();
  }
  return nullptr;
}

void WaylandPlatform::PointerEntered(wl_surface* surface, std::uint32_t serial) {
  pointerCover_ = CoverOf(surface);
  pointerInside_ = pointerCover_ != nullptr;
  pointerSerial_ = serial;
  if (pointerInside_ && pointerHidden_ && pointer_) wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
}

// Hidden while the count is below 0. Shown again, the compositor's own pointer comes back at
// the next entry (no cursor of the program's own is set).
void WaylandPlatform::ShowPointer(bool show) {
  pointerHidden_ = !show;
  if (!show && pointer_ && pointerInside_) wl_pointer_set_cursor(pointer_, pointerSerial_, nullptr, 0, 0);
}

void WaylandPlatform::PointerMotion(double x, double y) {
  if (!pointerCover_) return;
  // Positions in the window's display pixels, then twips; on another output's cover, from
  // that output's corner.
  const double scale = pointerCover_->Scale().n120 / 120.0;
  host::MouseEvent m;
  m.button = buttons_;
  m.shift = Shift();
  m.x = static_cast<float>(x * scale * TwipsPerPixelX());
  m.y = static_cast<float>(y * scale * TwipsPerPixelY());
  PointerMoved(m);
}

void WaylandPlatform::Button(std::uint32_t button, std::uint32_t state) {
  std::int16_t bit = 0;
  if (button == BTN_LEFT) bit = 1;
  if (button == BTN_RIGHT) bit = 2;
  if (button == BTN_MIDDLE) bit = 4;
  if (!bit) return;  // other buttons are no click
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
    buttons_ = static_cast<std::int16_t>(buttons_ | bit);
    return;
  }
  buttons_ = static_cast<std::int16_t>(buttons_ & ~bit);
  // A click: released over one of the saver's surfaces.
  if (pointerCover_) Click();
}

void WaylandPlatform::Keymap(std::uint32_t format, int fd, std::uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !xkb_ || size == 0) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (keys_) xkb_state_unref(keys_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  keys_ = state;
}

void WaylandPlatform::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                std::uint32_t group) {
  if (keys_) xkb_state_update_mask(keys_, depressed, latched, locked, 0, 0, group);
}

std::int16_t WaylandPlatform::Shift() const {
  if (!keys_) return 0;
  auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(keys_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  return static_cast<std::int16_t>((active(XKB_MOD_NAME_SHIFT) ? 1 : 0) | (active(XKB_MOD_NAME_CTRL) ? 2 : 0) |
                                   (active(XKB_MOD_NAME_ALT) ? 4 : 0));
}

void WaylandPlatform::Key(std::uint32_t key, std::uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // Evdev codes are 8 below the keymap's; without a keymap the key still counts, unnamed.
  const std::uint32_t sym = keys_ ? xkb_state_key_get_one_sym(keys_, key + 8) : 0;
  KeyDown({host::KeyCodeOfKeysym(sym), Shift()});
}

// --- The connection --------------------------------------------------------------------------

// Before the loop waits, the requests go out. A full socket keeps the rest for when the
// compositor has read some.
bool WaylandPlatform::Flush() {
  if (WindowLost()) return true;
  if (wl_display_flush(display_) >= 0) return true;
  if (errno == EAGAIN) return false;
  Lost();
  return true;
}

bool WaylandPlatform::PrepareToWait() {
  if (reading_ || WindowLost()) return true;
  // Events already read wait to be dispatched; else the loop may wait on the descriptor.
  if (wl_display_prepare_read(display_) != 0) return false;
  reading_ = true;
  // No event is queued now.
  DropGone();
  return true;
}

void WaylandPlatform::Dispatch(bool readable) {
  if (WindowLost()) return;
  if (reading_) {
    reading_ = false;
    if (readable) {
      if (wl_display_read_events(display_) < 0) {
        Lost();
        return;
      }
    } else {
      wl_display_cancel_read(display_);
    }
  }
  if (wl_display_dispatch_pending(display_) < 0) Lost();
}

// The connection ended: nothing more is drawn, and the window system unloads the form. The
// compositor going away is how a session ends; a protocol error is a fault of ours, reported.
void WaylandPlatform::Lost() {
  if (WindowLost()) return;
  ReportProtocolError();
  WindowDestroyed();
}

bool WaylandPlatform::ReportProtocolError() {
  if (wl_display_get_error(display_) != EPROTO) return false;
  if (!reported_) {
    std::fprintf(stderr, "toddle: %s\n", ProtocolError().c_str());
    reported_ = true;
    SetExitStatus(1);
  }
  return true;
}

// "Wayland protocol error <code> on <interface>", and the compositor's message.
std::string WaylandPlatform::ProtocolError() const {
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
  std::string text = "Wayland protocol error " + std::to_string(code) + " on " +
                     (interface ? interface->name : "an object already destroyed");
  if (!compositorMessage.empty()) text += ": " + compositorMessage;
  return text;
}

}  // namespace toddle::wayland
