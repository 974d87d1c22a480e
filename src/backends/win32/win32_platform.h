// The element model on real Win32: the process services (screen metrics, the command line,
// pictures from the executable's resources decoded with WIC, the system requests), a hidden
// application window that owns every form's window, a native window per loaded form, and
// the message loop.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <memory>
#include <string>
#include <vector>

#include "model/form.h"
#include "model/platform.h"
#include "winapi/winapi_host.h"
#include "backends/win32/handles.h"
#include "backends/win32/win32_picture.h"

namespace toddle::win32 {

class FormWindow;

class Win32Platform final : public model::Platform {
 public:
  // `instance` is the module that registers the window classes; pictures are read from the
  // resources of `resources` (by default `instance` itself). A host that shows a form in its
  // own process can pass toddle.scr loaded as a data file here. COM is initialised on this
  // thread when a picture first needs WIC. Installs itself as the current platform; the
  // pictures it loads must not outlive it.
  explicit Win32Platform(HINSTANCE instance, HMODULE resources = nullptr);
  ~Win32Platform() override;

  // The hidden window that owns every form's window. WM_CLOSE to it unloads every form
  // and ends the process.
  HWND ApplicationWindow() const { return appWindow_; }
  HINSTANCE Instance() const { return instance_; }

  // For hosts with a loop of their own: gives Tab and Enter to the dialog navigation of a
  // form with controls. Returns true when the message has been handled.
  bool PreTranslate(MSG& msg);
  // Reads the screen's metrics again (the display changed).
  void RefreshScreen();
  // The display's DPI (the system's; a window on a monitor of its own scale learns its own).
  int Dpi() const { return dpi_; }
  // Whether the displays are on, as the system's power notices say (on until one says
  // otherwise). While they are off the forms' timers are stopped: nothing is drawn into dark
  // screens and the process is not woken; back on, they start again.
  bool DisplaysLit() const { return displaysLit_; }
  void DisplaysPowered(bool lit);

  // The live form windows, for the dialog navigation.
  void Track(FormWindow* window) { windows_.push_back(window); }
  void Forget(FormWindow* window);

  // model::Platform
  model::ScreenMetrics Screen() override { return screen_; }
  model::PicturePtr LoadPicture(const std::string& file) override;
  model::RandomSource& Random() override { return *random_; }
  // Another generator (a scripted one, for a host that drives a form step by step).
  void UseRandom(std::unique_ptr<model::RandomSource> random) { random_ = std::move(random); }
  std::int32_t ChangePointerCount(bool show) override;
  std::unique_ptr<model::NativeWindow> CreateNativeWindow(model::Form& form) override;
  // The message loop; returns when the process ends. The exit code is always 0.
  int Run() override;

 protected:
  void OnProcessEnded() override { PostQuitMessage(0); }

 private:
  // The screen-saver host: the Windows calls, with the process's own command line and the
  // pane measured in the forms' pixels.
  class Win32Host final : public winapi::WinapiHost {
   public:
    explicit Win32Host(Win32Platform& platform) : platform_(platform) {}
    std::u16string CommandLine() override;
    std::optional<model::SizePx> PaneSize(std::int32_t pane) override;
    bool EmbedInPane(const model::Form& form, model::NativeWindow& window, std::int32_t pane) override;

   private:
    Win32Platform& platform_;
  };

  static LRESULT CALLBACK AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  model::Platform* previous_ = nullptr;
  Win32Host host_{*this};
  HINSTANCE instance_;
  HMODULE resources_;
  HWND appWindow_ = nullptr;
  PictureCodecs codecs_;
  std::unique_ptr<model::RandomSource> random_ = std::make_unique<model::ClockRandom>();
  model::ScreenMetrics screen_;
  int dpi_ = 96;
  std::vector<FormWindow*> windows_;
  bool ownsClasses_ = false;
  std::intptr_t powerNotices_ = 0;  // GUID_CONSOLE_DISPLAY_STATE's, to the application window
  bool displaysLit_ = true;
};

}  // namespace toddle::win32
