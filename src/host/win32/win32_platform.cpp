// The Win32 platform: screen metrics, the command line, pictures from resources, the hidden
// application window, and the message loop.
#include "host/win32/win32_platform.h"

#include <commctrl.h>

#include <vector>

#include "host/win32/command_line.h"
#include "host/win32/form_window.h"
#include "host/win32/win32_picture.h"

namespace toddle::win32 {
namespace {
constexpr wchar_t kAppClass[] = L"ToddleApplication";
}

// The steps run in a needed order: common controls, the WIC factory, the application class, the
// form class (only when this platform registered the application class), and then the hidden
// window, which needs its class registered first. resources_ falls back to instance, so
// LoadPicture reads the executable's own resources when no module is given.
Win32Platform::Win32Platform(HINSTANCE instance, HMODULE resources)
    : instance_(instance), resources_(resources ? resources : instance) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // A failed creation leaves wic_ null, and LoadPicture then hands a null factory to
  // LoadPictureResource.
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                   reinterpret_cast<void**>(wic_.Put()));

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
  // The previous current platform is kept so the destructor can restore it and nested platforms
  // unwind in order.
  previous_ = host::SetCurrentPlatform(this);
}

// Undoes the constructor in reverse: the window goes first, while its class is still registered;
// then the previous platform is made current again; then the classes are unregistered, but only by
// the platform that registered them.
Win32Platform::~Win32Platform() {
  // Whatever is still loaded goes with its owner; the forms' Unload handlers still run here.
  DestroyWindow(appWindow_);
  host::SetCurrentPlatform(previous_);
  if (ownsClasses_) {
    FormWindow::UnregisterWindowClass(instance_);
    UnregisterClassW(kAppClass, instance_);
  }
}

// The platform pointer arrives as the creation parameter and is stored at WM_NCCREATE; messages
// before that find null and go straight to DefWindowProcW.
LRESULT CALLBACK Win32Platform::AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Returning 0 keeps DefWindowProcW from destroying the window on WM_CLOSE, so the window lives
  // until the destructor.
  if (self && msg == WM_CLOSE) {
    self->OnApplicationClose();
    return 0;
  }
  // Cleared at WM_NCDESTROY, the window's last message, so no pointer to the platform outlives the
  // window.
  if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Win32Platform::OnApplicationClose() {
  host::Form::UnloadAll();
  EndProcess();
}

// ended_ makes this run once: of the three callers (close, start-up returning with no form, last
// form unloaded), only the first call posts WM_QUIT.
void Win32Platform::EndProcess() {
  if (ended_) return;
  ended_ = true;
  PostQuitMessage(0);
}

void Win32Platform::StartupReturned() {
  startupReturned_ = true;
  if (host::Form::LoadedForms().empty()) EndProcess();
}

// Before StartupReturned this does nothing, so forms loaded and unloaded during start-up do not
// end the process.
void Win32Platform::NoFormLoaded() {
  if (startupReturned_) EndProcess();
}

// GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
int Win32Platform::Run() {
  if (ended_) return 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A message taken by a form's dialog navigation is neither translated nor dispatched.
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

bool Win32Platform::PreTranslate(MSG& msg) {
  // A copy: the dialog navigation may run a handler that unloads a form.
  const std::vector<host::Form*> forms = host::Form::LoadedForms();
  for (host::Form* form : forms) {
    if (FormWindow* window = FormWindow::FromForm(*form); window && window->PreTranslate(msg)) return true;
  }
  return false;
}

// A DPI of zero or less falls back to 96; at 96 DPI each pixel is kTwipsPerInch/96 twips, and the
// screen size is the primary screen's pixel count times that factor.
host::ScreenMetrics Win32Platform::Screen() {
  const WindowDc screen(nullptr);
  const int dpiX = GetDeviceCaps(screen.Get(), LOGPIXELSX), dpiY = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  host::ScreenMetrics s;
  s.twipsPerPixelX = host::kTwipsPerInch / static_cast<float>(dpiX > 0 ? dpiX : 96);
  s.twipsPerPixelY = host::kTwipsPerInch / static_cast<float>(dpiY > 0 ? dpiY : 96);
  s.width = static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * s.twipsPerPixelX;
  s.height = static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * s.twipsPerPixelY;
  return s;
}

// wchar_t is 16 bits on Windows, so reading the line as char16_t keeps every code unit.
std::u16string Win32Platform::CommandLine() {
  const wchar_t* line = GetCommandLineW();
  return ArgumentsOf(std::u16string(reinterpret_cast<const char16_t*>(line)));
}

host::PicturePtr Win32Platform::LoadPicture(const std::string& file) {
  return LoadPictureResource(wic_.Get(), resources_, file);
}

// The window's handle is passed as a 32-bit integer, or 0 when creation failed.
void Win32Platform::CreateWindowFor(host::Form& form) {
  FormWindow* window = FormWindow::Create(*this, form, appWindow_);
  form.AttachNative(window ? static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window->Hwnd())) : 0, window);
}

void Win32Platform::ShowWindowFor(host::Form& form) {
  if (FormWindow* window = FormWindow::FromForm(form)) window->Show();
}

void Win32Platform::DestroyWindowFor(host::Form& form) {
  if (FormWindow* window = FormWindow::FromForm(form)) window->Destroy();
}

void Win32Platform::WindowChanged(host::Form& form) {
  if (FormWindow* window = FormWindow::FromForm(form)) window->FormChanged();
}

void Win32Platform::ElementChanged(host::Form& form, host::Element& element, const host::RectF& before,
                                   bool wasShowing) {
  if (FormWindow* window = FormWindow::FromForm(form)) window->ElementChanged(element, before, wasShowing);
}

}  // namespace toddle::win32
