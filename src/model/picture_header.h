// Picture file headers, read one way for every backend: little-endian fields, the pixel size of
// bitmaps and GIFs from their first bytes (decoders can then wait until the picture is first
// shown, while the element already takes its size), and the layout of a Windows bitmap with
// every offset and length checked against the bytes there are, so that all bitmap decoders
// accept and refuse the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace toddle::model {

// Little-endian fields; the caller has checked that the bytes are there.
inline std::uint16_t ReadU16LE(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32LE(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadI32LE(const unsigned char* p) {
  const std::uint32_t u = ReadU32LE(p);
  // Two's complement without relying on how an out-of-range conversion is defined.
  return u <= 0x7FFFFFFFu ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
}

// More than any picture of the program on any side; keeps decoded sizes sane.
inline constexpr int kMaxPictureSide = 16384;

// Needs the first 26 bytes of a bitmap, the first 10 of a GIF. False for anything else, or a
// size that is not positive (a bitmap height of -2^31 has no positive counterpart).
bool PictureSizeFromHeader(const unsigned char* bytes, std::size_t size, int& width, int& height);

// Where an uncompressed Windows bitmap (1, 4, 8, 24 or 32 bits per pixel, an info header of
// 40 bytes or one of its longer versions) keeps its parts. Every part lies within the file.
struct BitmapLayout {
  int width = 0, height = 0;        // both positive, at most kMaxPictureSide
  bool topDown = false;             // top row stored first (a negative height in the file)
  int bitsPerPixel = 0;
  std::size_t paletteOffset = 0;    // blue, green, red, reserved per entry
  std::size_t paletteEntries = 0;   // the table's entries a pixel can name: at most 2^bits, none above 8 bits
  std::size_t bitsOffset = 0;       // the rows, each `stride` bytes, padded to 4
  std::size_t stride = 0;
};

// The scales the art pipeline renders the pictures and the labels' text at: as designed, and
// twice the pixels for displays at 200 % (and, scaled down, at 125 to 175 %).
inline constexpr int kRenderScales[] = {1, 2};

// The file of a picture's (or a label's) render at `scale` times its designed pixels: the file
// itself at 1; "walk1.bmp" at 2 is "walk1_2x.gif" (larger renders are GIFs whatever the
// designed file's kind: the same palette and pixels, at about a third of a bitmap's size).
std::string RenderName(const std::string& file, int scale);

// The layout of the bitmap file in `bytes`; nothing for another kind of file, a compressed or
// damaged bitmap, or one whose colour table or rows do not fit in the bytes given.
std::optional<BitmapLayout> ParseBitmap(const unsigned char* bytes, std::size_t size);

}  // namespace toddle::model
