// The ten Windows calls the program makes, under their Windows names, with portable types.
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

// Windows constants, prefixed so they never meet the macros of <windows.h>.
inline constexpr std::int32_t kGwlStyle = -16;
inline constexpr std::int32_t kWsChild = 0x40000000;
inline constexpr std::int32_t kWsPopup = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kGwOwner = 4;
inline constexpr std::uint32_t kWmClose = 0x10;
inline constexpr std::int32_t kSwShow = 5;
inline constexpr std::int32_t kTrue = -1;  // as the program passes TRUE
inline constexpr std::int32_t kFalse = 0;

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

}  // namespace toddle::winapi
