// The displays' power as Windows tells a window that asked for it
// (RegisterPowerSettingNotification of GUID_CONSOLE_DISPLAY_STATE): WM_POWERBROADCAST with
// PBT_POWERSETTINGCHANGE, whose POWERBROADCAST_SETTING names the setting and carries its
// value. Read here with portable types, so that the reading is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "winapi/winapi.h"

namespace toddle::winapi {

// Whether the displays show anything, from a notice of `setting` with `length` bytes of
// `data`: 0 is off, 1 on, 2 dimmed (still showing). None for a notice of another setting,
// or one too short to say.
inline std::optional<bool> DisplayLit(const GUID32& setting, const std::uint8_t* data, std::uint32_t length) {
  if (!(setting == kGuidConsoleDisplayState) || !data || length < 4) return std::nullopt;
  const std::uint32_t state = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return state != 0;
}

}  // namespace toddle::winapi
