// The pixel size of a picture file from its first bytes: Windows bitmaps and GIFs. Decoders
// can then wait until the picture is first shown, while the element already takes its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace toddle::host {

// Needs the first 26 bytes of a bitmap, the first 10 of a GIF. False for anything else, or a
// size that is not positive.
inline bool PictureSizeFromHeader(const unsigned char* h, std::size_t size, int& width, int& height) {
  auto u16 = [&](std::size_t at) { return static_cast<int>(h[at] | (h[at + 1] << 8)); };
  auto i32 = [&](std::size_t at) {
    return static_cast<std::int32_t>(h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(h[at + 3]) << 24));
  };
  if (size >= 26 && h[0] == 'B' && h[1] == 'M') {
    const std::int32_t w = i32(18), hh = i32(22);
    if (w <= 0 || hh == 0 || hh == INT32_MIN) return false;
    width = w;
    height = std::abs(hh);
    return true;
  }
  if (size >= 10 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F') {
    width = u16(6);
    height = u16(8);
    return width > 0 && height > 0;
  }
  return false;
}

}  // namespace toddle::host
