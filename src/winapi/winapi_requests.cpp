// The model's requests through the Windows calls.
#include "winapi/winapi_requests.h"

namespace toddle::winapi {

bool TopLevelWindowExists(const std::string& caption) {
  return FindWindowA(nullptr, caption.c_str()) != 0;
}

std::int32_t ChangePointerCount(bool show) { return ShowCursor(show ? kTrue : kFalse); }

std::optional<model::SizePx> WindowSize(HWND32 hwnd) {
  RECT32 r;
  if (GetWindowRect(hwnd, &r) == 0) return std::nullopt;
  return model::SizePx{static_cast<double>(static_cast<std::int64_t>(r.right) - r.left),
                      static_cast<double>(static_cast<std::int64_t>(r.bottom) - r.top)};
}

std::int32_t MakeChildOf(HWND32 window, HWND32 host) {
  const std::int32_t style = (GetWindowLongA(window, kGwlStyle) & ~kWsPopup) | kWsChild;
  SetWindowLongA(window, kGwlStyle, style);
  SetParent(window, host);
  return style;
}

void PostCloseToOwner(HWND32 window) {
  // Posted, not sent: the application window closes only after the current unload is over.
  const HWND32 owner = GetWindow(window, kGwOwner);
  PostMessageA(owner, kWmClose, 0, 0);
}

void OpenWithShell(const std::string& address) {
  const HWND32 desktop = GetDesktopWindow();
  // The ANSI copy of the address, made for the call. The model's text is UTF-8; an address is
  // plain ASCII, whose UTF-8 and ANSI forms are the same bytes. An empty directory, not a null
  // one; the result is not looked at.
  ShellExecuteA(desktop, "open", address.c_str(), nullptr, "", kSwShow);
}

}  // namespace toddle::winapi
