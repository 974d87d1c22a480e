// The Windows calls, made for real. Handles widen from 32 bits by sign extension, as Windows
// itself does when 32-bit and 64-bit code exchange window handles.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "winapi/late_bound.h"
#include "winapi/winapi.h"

namespace toddle::winapi {
namespace {
HWND H(HWND32 h) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(h)); }
HWND32 H32(HWND h) { return static_cast<HWND32>(reinterpret_cast<std::intptr_t>(h)); }
}  // namespace

HWND32 FindWindowA(const char* className, const char* windowName) {
  return H32(::FindWindowA(className, windowName));
}

std::int32_t GetWindowRect(HWND32 hwnd, RECT32* rect) {
  RECT r{};
  if (!::GetWindowRect(H(hwnd), &r)) return 0;  // leaves the caller's rectangle unwritten
  if (rect) *rect = {r.left, r.top, r.right, r.bottom};
  return 1;
}

std::int32_t GetWindowLongA(HWND32 hwnd, std::int32_t index) {
  return ::GetWindowLongA(H(hwnd), index);
}

std::int32_t SetWindowLongA(HWND32 hwnd, std::int32_t index, std::int32_t value) {
  return ::SetWindowLongA(H(hwnd), index, value);
}

HWND32 SetParent(HWND32 child, HWND32 newParent) { return H32(::SetParent(H(child), H(newParent))); }

HWND32 GetWindow(HWND32 hwnd, std::int32_t cmd) {
  return H32(::GetWindow(H(hwnd), static_cast<UINT>(cmd)));
}

std::int32_t PostMessageA(HWND32 hwnd, std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
  return ::PostMessageA(H(hwnd), msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

std::int32_t ShowCursor(std::int32_t show) { return ::ShowCursor(show); }

HWND32 GetDesktopWindow() { return H32(::GetDesktopWindow()); }

std::intptr_t RegisterPowerSettingNotification(HWND32 recipient, const GUID32& setting, std::uint32_t flags) {
  GUID guid;
  static_assert(sizeof guid == sizeof setting);
  std::memcpy(&guid, &setting, sizeof guid);
  return reinterpret_cast<std::intptr_t>(::RegisterPowerSettingNotification(H(recipient), &guid, flags));
}

std::int32_t UnregisterPowerSettingNotification(std::intptr_t notification) {
  return ::UnregisterPowerSettingNotification(reinterpret_cast<HPOWERNOTIFY>(notification));
}

std::intptr_t ShellExecuteA(HWND32 hwnd, const char* operation, const char* file,
                            const char* parameters, const char* directory, std::int32_t showCmd) {
  // The shell is loaded at the first open: only the settings dialog's link needs it.
  auto* shellExecute = LateBound<decltype(::ShellExecuteA)>(L"shell32.dll", "ShellExecuteA");
  if (!shellExecute) return 0;
  return reinterpret_cast<std::intptr_t>(shellExecute(H(hwnd), operation, file, parameters, directory, showCmd));
}

}  // namespace toddle::winapi
