// The element model on real Win32: a hidden application window that owns every form's
// window, pictures decoded from the executable's resources with WIC, native windows and
// controls for forms and elements, timers, and the message loop.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <string>

#include "host/form.h"
#include "host/platform.h"
#include "host/win32/handles.h"

namespace toddle::win32 {

class Win32Platform final : public host::Platform {
 public:
  // `instance` is the module that registers the window classes; pictures are read from the
  // resources of `resources` (by default `instance` itself). A host that shows a form in its
  // own process can pass toddle.scr loaded as a data file here. COM must be initialised on
  // this thread first (WIC decodes the pictures). Installs itself as the current platform.
  explicit Win32Platform(HINSTANCE instance, HMODULE resources = nullptr);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The hidden window that owns every form's window. WM_CLOSE to it unloads every form
  // and ends the process.
  HWND ApplicationWindow() const { return appWindow_; }

  // Start-up has returned. With no form loaded the process ends now (Run returns at once);
  // otherwise it ends when the last form is unloaded.
  void StartupReturned();
  bool Ended() const { return ended_; }

  // The message loop; returns when the process ends. The exit code is always 0.
  int Run();
  // For hosts with a loop of their own: gives Tab and Enter to the dialog navigation of a
  // form with controls. Returns true when the message has been handled.
  bool PreTranslate(MSG& msg);

  HINSTANCE Instance() const { return instance_; }

  // host::Platform
  host::ScreenMetrics Screen() override;
  std::u16string CommandLine() override;
  host::PicturePtr LoadPicture(const std::string& file) override;
  void CreateWindowFor(host::Form& form) override;
  void ShowWindowFor(host::Form& form) override;
  void DestroyWindowFor(host::Form& form) override;
  void WindowChanged(host::Form& form) override;
  void ElementChanged(host::Form& form, host::Element& element, const host::RectF& before,
                      bool wasShowing) override;
  void NoFormLoaded() override;
  host::RandomSource& Random() override { return random_; }

 private:
  static LRESULT CALLBACK AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnApplicationClose();
  void EndProcess();

  host::Platform* previous_ = nullptr;
  HINSTANCE instance_;
  HMODULE resources_;
  HWND appWindow_ = nullptr;
  ComPtr<IWICImagingFactory> wic_;
  host::ClockRandom random_;
  bool ownsClasses_ = false;
  bool startupReturned_ = false;
  bool ended_ = false;
};

}  // namespace toddle::win32
