// The Win32 platform: screen metrics, the command line, pictures from resources, the system
// requests, the hidden application window, and the message loop.
#include "backends/win32/win32_platform.h"

#include <algorithm>
#include <cstring>

#include "model/display_scale.h"
#include "backends/win32/command_line.h"
#include "backends/win32/form_window.h"
#include "backends/win32/win32_picture.h"
#include "winapi/display_power.h"
#include "winapi/winapi_requests.h"

namespace toddle::win32 {
namespace {
constexpr wchar_t kAppClass[] = L"ToddleApplication";
}

Win32Platform::Win32Platform(HINSTANCE instance, HMODULE resources)
    : instance_(instance), resources_(resources ? resources : instance) {
  UseHost(host_);
  RefreshScreen();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32Platform::AppWindowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kAppClass;
  // A platform made inside another's lifetime (tests nest them) finds the classes there.
  ownsClasses_ = RegisterClassExW(&wc) != 0;
  if (ownsClasses_) FormWindow::RegisterWindowClass(instance_);
  // Hidden for its whole life; it exists to own the forms' windows and to be closed.
  appWindow_ = CreateWindowExW(0, kAppClass, L"Toddle", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
  previous_ = model::SetCurrentPlatform(this);
  // The displays' power, told to the application window (at once, then at each change).
  if (appWindow_) {
    powerNotices_ = winapi::RegisterPowerSettingNotification(
        static_cast<winapi::HWND32>(reinterpret_cast<std::intptr_t>(appWindow_)), winapi::kGuidConsoleDisplayState,
        winapi::kDeviceNotifyWindowHandle);
  }
}

Win32Platform::~Win32Platform() {
  // Whatever is still loaded is unloaded while this platform is current: the forms' Unload
  // handlers still run, and no window outlives its owner.
  model::Form::UnloadAll();
  if (powerNotices_) winapi::UnregisterPowerSettingNotification(powerNotices_);
  DestroyWindow(appWindow_);
  model::SetCurrentPlatform(previous_);
  if (ownsClasses_) {
    FormWindow::UnregisterWindowClass(instance_);
    UnregisterClassW(kAppClass, instance_);
  }
}

LRESULT CALLBACK Win32Platform::AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (msg) {
      case WM_CLOSE: self->ApplicationClosed(); return 0;
      case WM_DISPLAYCHANGE: self->RefreshScreen(); break;
      case WM_POWERBROADCAST:
        if (wParam == PBT_POWERSETTINGCHANGE && lParam) {
          const auto* notice = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
          winapi::GUID32 setting;
          static_assert(sizeof setting == sizeof notice->PowerSetting);
          std::memcpy(&setting, &notice->PowerSetting, sizeof setting);
          if (const auto lit = winapi::DisplayLit(setting, notice->Data, notice->DataLength)) self->DisplaysPowered(*lit);
          return TRUE;
        }
        break;
      case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Win32Platform::DisplaysPowered(bool lit) {
  if (lit == displaysLit_) return;
  displaysLit_ = lit;
  // A copy: a window may go while its timers change.
  for (FormWindow* w : std::vector<FormWindow*>(windows_)) w->DisplaysPowered(lit);
}

void Win32Platform::Forget(FormWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

int Win32Platform::Run() {
  if (ProcessEnded()) return 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

bool Win32Platform::PreTranslate(MSG& msg) {
  // A copy: the dialog navigation may run a handler that unloads a form.
  const std::vector<FormWindow*> windows = windows_;
  for (FormWindow* window : windows) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
    if (window->PreTranslate(msg)) return true;
  }
  return false;
}

// The forms see the layout they were designed for on every display: 15 twips per pixel, and
// the screen's size in those pixels (its twips are the same at any scale).
void Win32Platform::RefreshScreen() {
  const WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  dpi_ = dpi > 0 ? dpi : model::kDesignDpi;
  const float displayTpp = model::DisplayTwipsPerPixel(dpi_);
  screen_.twipsPerPixelX = screen_.twipsPerPixelY = model::kDesignTwipsPerPixel;
  screen_.width = model::PixelsToTwips(GetSystemMetrics(SM_CXSCREEN), displayTpp);
  screen_.height = model::PixelsToTwips(GetSystemMetrics(SM_CYSCREEN), displayTpp);
}

std::u16string Win32Platform::Win32Host::CommandLine() {
  const wchar_t* line = GetCommandLineW();
  return ArgumentsOf(std::u16string(reinterpret_cast<const char16_t*>(line)));
}

model::PicturePtr Win32Platform::LoadPicture(const std::string& file) {
  return LoadPictureResource(codecs_, resources_, file);
}

std::int32_t Win32Platform::ChangePointerCount(bool show) { return winapi::ChangePointerCount(show); }

std::optional<model::SizePx> Win32Platform::Win32Host::PaneSize(std::int32_t pane) {
  // The pane's pixels are the display's; the forms measure in design pixels.
  std::optional<model::SizePx> size = WinapiHost::PaneSize(pane);
  const int dpi = platform_.Dpi();
  if (size) *size = {model::ToDesignPixels(size->width, dpi), model::ToDesignPixels(size->height, dpi)};
  return size;
}

bool Win32Platform::Win32Host::EmbedInPane(const model::Form&, model::NativeWindow& window, std::int32_t pane) {
  // Every native window this platform makes is a FormWindow.
  return static_cast<FormWindow&>(window).EmbedIn(pane);
}

std::unique_ptr<model::NativeWindow> Win32Platform::CreateNativeWindow(model::Form& form) {
  return FormWindow::Create(*this, form, appWindow_);
}

}  // namespace toddle::win32
