// The idle delay as the user writes it and as the watcher's command line and entry carry it:
// whole minutes ("5") or seconds with "s" ("90s"), from 1 s to a day. Written once, for toddle,
// toddle-idle, the autostart entry and the settings window.
#pragma once

#include <optional>
#include <string>

namespace toddle::idle {

// The longest idle delay taken: a day.
constexpr unsigned kMaxIdleSeconds = 24 * 60 * 60;

// "5" -> 300, "90s" -> 90; none for anything else, for 0 and past a day.
inline std::optional<unsigned> ParseDelay(const std::string& text) {
  const bool seconds = !text.empty() && text.back() == 's';
  const std::string digits = seconds ? text.substr(0, text.size() - 1) : text;
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (!seconds) {
    if (value > kMaxIdleSeconds / 60) return std::nullopt;
    value *= 60;
  }
  if (value == 0 || value > kMaxIdleSeconds) return std::nullopt;
  return value;
}

// The delay as ParseDelay reads it back: minutes when whole, else seconds ("5", "90s").
inline std::string FormatDelay(unsigned seconds) {
  return seconds % 60 == 0 ? std::to_string(seconds / 60) : std::to_string(seconds) + "s";
}

// The delay for people to read: "5 min", "90 s".
inline std::string DelayWords(unsigned seconds) {
  return seconds % 60 == 0 ? std::to_string(seconds / 60) + " min" : std::to_string(seconds) + " s";
}

// The whole minutes a control shows for a delay in seconds: rounded up, so that "90s" shows as 2
// and no delay shows as 0.
inline unsigned MinutesShown(unsigned seconds) { return (seconds + 59) / 60; }

}  // namespace toddle::idle
