// The identifiers a form window gives its timers and controls: the element's index added to
// a base, so a WM_TIMER or WM_COMMAND names its element.
#pragma once

#include <windows.h>

namespace toddle::win32 {

inline constexpr UINT_PTR kTimerIdBase = 1;
inline constexpr int kControlIdBase = 1000;

}  // namespace toddle::win32
