// The twelve Windows calls the program makes, under their Windows names, with portable types.
// Handles and integers pass as 32-bit values; texts as ANSI (char) strings. In the Windows
// build these are the real calls (win32/winapi_calls.cpp); natively a recording stand-in
// (winapi_standin.cpp) that unit tests inspect through winapi_standin.h.
#pragma once

#include <cstdint>

namespace toddle::winapi {

using HWND32 = std::int32_t;

struct RECT32 {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A GUID laid out as Windows lays it out.
struct GUID32 {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
};
inline bool operator==(const GUID32& a, const GUID32& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.data4[i] != b.data4[i]) return false;
  }
  return true;
}

// Windows constants, prefixed so they never meet the macros of <windows.h>.
inline constexpr std::int32_t kGwlStyle = -16;
inline constexpr std::int32_t kWsChild = 0x40000000;
inline constexpr std::int32_t kWsPopup = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kGwOwner = 4;
inline constexpr std::uint32_t kWmClose = 0x10;
inline constexpr std::int32_t kSwShow = 5;
inline constexpr std::int32_t kTrue = -1;  // as the program passes TRUE
inline constexpr std::int32_t kFalse = 0;
// GUID_CONSOLE_DISPLAY_STATE: the power setting whose notices say whether the displays are on.
inline constexpr GUID32 kGuidConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
inline constexpr std::uint32_t kDeviceNotifyWindowHandle = 0;

HWND32 FindWindowA(const char* className, const char* windowName);
std::int32_t GetWindowRect(HWND32 hwnd, RECT32* rect);
std::int32_t GetWindowLongA(HWND32 hwnd, std::int32_t index);
std::int32_t SetWindowLongA(HWND32 hwnd, std::int32_t index, std::int32_t value);
HWND32 SetParent(HWND32 child, HWND32 newParent);
HWND32 GetWindow(HWND32 hwnd, std::int32_t cmd);
std::int32_t PostMessageA(HWND32 hwnd, std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam);
std::int32_t ShowCursor(std::int32_t show);
HWND32 GetDesktopWindow();
std::intptr_t ShellExecuteA(HWND32 hwnd, const char* operation, const char* file,
                            const char* parameters, const char* directory, std::int32_t showCmd);
// The notices of a power setting, as WM_POWERBROADCAST to `recipient`; 0 when refused.
std::intptr_t RegisterPowerSettingNotification(HWND32 recipient, const GUID32& setting, std::uint32_t flags);
std::int32_t UnregisterPowerSettingNotification(std::intptr_t notification);

}  // namespace toddle::winapi
