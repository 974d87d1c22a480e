// The headless model as the Windows screen-saver host sees it, for the unit tests of what the
// program does on Windows: every form gets a row in the Windows calls' stand-in table (so the
// instance test finds it, and the preview's pane can own it and take it along), the host's
// services are the Windows calls made against the stand-in (winapi/winapi_host.h), the pointer
// count is ShowCursor's, and closing the application posts WM_CLOSE to the hidden
// application window, as on Windows. A form that covers the screen is drawn by the shipped
// software window underneath; other forms (the settings dialog, the preview) are rows only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "winapi/winapi.h"
#include "winapi/winapi_host.h"

namespace toddle::standin {

class StandInPlatform : public headless::HeadlessPlatform {
 public:
  explicit StandInPlatform(model::ScreenMetrics screen = {1024 * 15.0f, 768 * 15.0f, 15, 15});
  // Unloads whatever is still loaded while the stand-in's calls are still recorded.
  ~StandInPlatform() override;

  // The hidden application window that owns every form's window.
  winapi::HWND32 ApplicationWindow() const { return appWindow_; }
  // Handles posted messages the way the application window does (WM_CLOSE ends everything).
  void DeliverPosted();

  std::int32_t ChangePointerCount(bool show) override;
  std::unique_ptr<model::NativeWindow> CreateNativeWindow(model::Form& form) override;
  // Delivers what has been posted and returns.
  int Run() override;

 private:
  class Window;
  // The Windows calls against the stand-in, with the command line the test scripts.
  class Host final : public winapi::WinapiHost {
   public:
    explicit Host(model::HostServices& request) : request_(request) {}
    std::u16string CommandLine() override { return request_.CommandLine(); }

   private:
    model::HostServices& request_;
  };

  winapi::RECT32 PixelRect(const model::Form& form) const;
  void OnNativeDestroyed(winapi::HWND32 hwnd);

  Host host_;
  winapi::HWND32 appWindow_ = 0;
  std::vector<Window*> windows_;
};

}  // namespace toddle::standin
