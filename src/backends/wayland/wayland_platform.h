// The element model on Wayland: the software platform's one window is a fullscreen toplevel on
// one output and every other output gets a black cover; outputs that come or go are covered
// or dropped, and the window moves to a covered output when its own goes (or waits for the
// next one). It draws at its surface's scale, whole or fractional. While no output shows the
// window (its frames go unanswered, it left every output, or no output is left) the forms'
// timers wait (SoftwarePlatform::ShownChanged). Its files decode the compositor's events, one
// job each (globals.cpp, outputs.cpp, seat.cpp, connection.cpp).
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/software/event_loop.h"
#include "backends/software/software_platform.h"
#include "backends/wayland/frame_pacer.h"

struct xdg_wm_base;
struct wl_subcompositor;
struct wp_viewporter;
struct wp_single_pixel_buffer_manager_v1;
struct wp_fractional_scale_manager_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace toddle::wayland {

struct Cover;
struct Globals;
struct Output;

// How long a frame callback may go unanswered before the window counts as shown on no output.
// A compositor answers within a frame or two while an output shows the surface; one too busy
// to answer for this long is taken for outputs off only until its answer comes, which brings
// the animation back at once.
constexpr long long kFrameUnansweredMs = 1000;

class WaylandPlatform : public software::SoftwarePlatform, public software::EventSource, private FrameWatch {
 public:
  // `display` stays connected while the platform lives; `signals` end the loop. Asks the
  // compositor what it offers and waits for the answers.
  WaylandPlatform(wl_display* display, software::EndingSignals& signals);
  ~WaylandPlatform() override;

  // Whether the compositor offers what the saver needs: surfaces with damage in buffer
  // pixels (wl_compositor version 4), shared memory, the xdg-shell and at least one output.
  // When not, `why` (if given) receives one line saying what is missing.
  bool Usable(std::string* why = nullptr) const;

  std::intptr_t WindowId() const override;
  // Covers every output; the window is the first output's.
  void ShowWindow() override;

  // The connection as the loop's event source.
  int Fd() const override { return wl_display_get_fd(display_); }
  bool Flush() override;
  bool PrepareToWait() override;
  void Dispatch(bool readable) override;

 protected:
  void ShowPointer(bool show) override;
  // A frame callback unanswered for kFrameUnansweredMs.
  void BackendDue() override;

 private:
  friend struct RegistryListeners;
  friend struct OutputListeners;
  friend struct SeatListeners;

  // globals.cpp
  void BindGlobals();
  Globals OfferedGlobals() const;
  // outputs.cpp
  void AddOutput(wl_output* output, std::uint32_t name);
  void RemoveOutput(std::uint32_t name);
  void DropGone();
  void OutputDone(Output& output);
  void CoverOutput(Output& output);
  void FullscreenAgain();
  struct Cover* CoverOf(wl_surface* surface);
  // wayland_platform.cpp
  void Configured(struct Cover& cover);
  void MoveAnimationTo(struct Cover* cover);
  void MakePresenter();
  // Whether an output shows the window, from what the compositor said last; the software
  // platform hears of each change.
  void UpdateShown();
  void FrameAsked() override;
  void FrameDone() override;
  void FrameDropped() override;
  // outputs.cpp: the window's surface entered or left an output.
  void SurfaceOutputsChanged(struct Cover& cover);
  // seat.cpp
  void ListenToSeat();
  void Keymap(std::uint32_t format, int fd, std::uint32_t size);
  void Key(std::uint32_t key, std::uint32_t state);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  void PointerEntered(wl_surface* surface, std::uint32_t serial);
  void PointerMotion(double x, double y);
  void Button(std::uint32_t button, std::uint32_t state);
  void SeatCapabilities(std::uint32_t caps);
  std::int16_t Shift() const;
  // connection.cpp
  static void ListenToLibraryLog();
  void Lost();
  // When the connection ended on a protocol error: prints one line naming it, makes the exit
  // status 1, and answers true.
  bool ReportProtocolError();
  // The protocol error the connection ended on: its code, its object's interface and the
  // compositor's message.
  std::string ProtocolError() const;

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  std::uint32_t compositorVersion_ = 0;  // the version offered, bound only from 4 on
  wl_shm* shm_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_single_pixel_buffer_manager_v1* singlePixel_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  xdg_wm_base* shell_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keys_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  // Of outputs that went: destroyed once no queued event names them (DropGone).
  std::vector<wl_surface*> goneSurfaces_;
  std::vector<std::unique_ptr<Output>> goneOutputs_;
  struct Cover* animated_ = nullptr;  // the window's cover
  bool shown_ = false;
  bool framePending_ = false;  // the presenter waits for a frame callback
  bool frameUnanswered_ = false;  // and has waited past kFrameUnansweredMs
  bool reading_ = false;       // a read of the connection is prepared
  bool pointerHidden_ = false;
  std::uint32_t pointerSerial_ = 0;
  bool pointerInside_ = false;
  struct Cover* pointerCover_ = nullptr;
  std::int16_t buttons_ = 0;
  bool reported_ = false;  // a protocol error was reported
};

}  // namespace toddle::wayland
