// The element model on X11, for the Linux hack: the saver form drawn in one window (the
// hack's own, one its caller names, or the virtual root) by the software painter, its dirty
// rectangles put to the window once per event, the form's timers on the connection's
// descriptor, and the end of the process on SIGTERM, SIGINT, the window's destruction and,
// in the hack's own window only, on input as on Windows.
#pragma once

#include "host/x11/xlib.h"

#include <chrono>
#include <memory>
#include <vector>

#include "host/pixels/cairo_text.h"
#include "host/platform.h"
#include "host/x11/signal_watch.h"
#include "host/x11/window_image.h"

namespace toddle::x11 {

// The window the hack draws in.
struct Target {
  Window window = None;
  // The hack's own window: shown by the hack, input to it goes to the form, and the pointer
  // is hidden in it. Input to other programs' windows is theirs to handle.
  bool owned = false;
};

class X11Platform final : public host::Platform {
 public:
  // `display` stays open while the platform lives; `signals` reports SIGTERM and SIGINT.
  X11Platform(Display* display, Target target, SignalWatch& signals);
  ~X11Platform() override;

  // The screen is the window, at 15 twips per pixel, followed when its size changes.
  host::ScreenMetrics Screen() override;
  // Always the full-screen saver: the settings and the preview are the daemon's business.
  std::u16string CommandLine() override { return u"/s"; }
  // The picture files built into the program.
  host::PicturePtr LoadPicture(const std::string& file) override;
  host::RandomSource& Random() override { return random_; }
  // No Windows-style instances, host windows or shell here.
  bool TopLevelWindowExists(const std::string&) override { return false; }
  std::int32_t ChangePointerCount(bool show) override;
  std::optional<host::SizePx> HostWindowSize(std::int32_t) override { return std::nullopt; }
  void OpenAddress(const std::string&) override {}
  // Only a form that covers the screen has a window here, and one at a time.
  std::unique_ptr<host::NativeWindow> CreateNativeWindow(host::Form& form) override;
  int Run() override;

 private:
  class FormWindow;
  using Clock = std::chrono::steady_clock;

  void Dispatch(const XEvent& e);
  void DispatchQueued();
  void FireDueTimers();
  int MsUntilNextTimer() const;
  void Flush();
  void TargetDestroyed();
  void CloseIfAsked();
  void ApplyPointer();

  Display* display_;
  Target target_;
  SignalWatch& signals_;
  Platform* previous_ = nullptr;
  Atom protocols_, deleteWindow_;
  bool targetGone_ = false;
  int width_ = 1, height_ = 1;  // the window's size in pixels, as last reported
  Visual* visual_ = nullptr;
  int depth_ = 0;
  std::unique_ptr<WindowImage> image_;
  std::vector<host::RectPx> exposed_;
  host::CairoTextPainter text_;
  host::ClockRandom random_;
  FormWindow* window_ = nullptr;  // the form drawn in the target, while one is loaded
  bool closeAsked_ = false;
  std::int32_t pointerCount_ = 0;
  Cursor invisible_ = None;
};

}  // namespace toddle::x11
