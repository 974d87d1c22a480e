// Picture file headers: sizes from the first bytes, and a bitmap's layout checked against its
// bytes. Offsets and lengths come from 32-bit fields, so every sum and product is formed in 64
// bits, where none of them can wrap.
#include "model/picture_header.h"

namespace toddle::model {
namespace {

constexpr std::uint64_t kFileHeaderSize = 14;  // "BM", file size, reserved, offset of the rows
constexpr std::uint64_t kInfoHeaderSize = 40;  // the shortest info header read here

bool IsBitmap(const unsigned char* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

}  // namespace

bool PictureSizeFromHeader(const unsigned char* bytes, std::size_t size, int& width, int& height) {
  if (!bytes) return false;
  if (size >= 26 && IsBitmap(bytes, size)) {
    const std::int32_t w = ReadI32LE(bytes + 18), h = ReadI32LE(bytes + 22);
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;
    width = w;
    height = h < 0 ? -h : h;
    return true;
  }
  if (size >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
    width = ReadU16LE(bytes + 6);
    height = ReadU16LE(bytes + 8);
    return width > 0 && height > 0;
  }
  return false;
}

std::optional<BitmapLayout> ParseBitmap(const unsigned char* bytes, std::size_t size) {
  if (!bytes || size < kFileHeaderSize + kInfoHeaderSize || !IsBitmap(bytes, size)) return std::nullopt;
  BitmapLayout layout;
  if (!PictureSizeFromHeader(bytes, size, layout.width, layout.height)) return std::nullopt;
  if (layout.width > kMaxPictureSide || layout.height > kMaxPictureSide) return std::nullopt;
  layout.topDown = ReadI32LE(bytes + 22) < 0;

  const std::uint64_t fileSize = size;
  const std::uint64_t bitsOffset = ReadU32LE(bytes + 10);
  const std::uint64_t infoSize = ReadU32LE(bytes + 14);
  const unsigned planes = ReadU16LE(bytes + 26), bits = ReadU16LE(bytes + 28);
  const std::uint32_t compression = ReadU32LE(bytes + 30);
  const std::uint64_t coloursUsed = ReadU32LE(bytes + 46);
  if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > fileSize) return std::nullopt;
  if (planes != 1 || compression != 0 /* BI_RGB */) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

  // The colour table follows the info header and ends before the rows. Up to 8 bits it holds
  // the entries the header counts (0: as many as the depth can index); entries past those the
  // depth can index are never used. Deeper pixels carry their colours and need no table.
  const std::uint64_t paletteOffset = kFileHeaderSize + infoSize;
  const std::uint64_t indexable = bits <= 8 ? (std::uint64_t{1} << bits) : 0;
  const std::uint64_t tableEntries = bits <= 8 ? (coloursUsed ? coloursUsed : indexable) : 0;
  if (paletteOffset + 4 * tableEntries > bitsOffset || bitsOffset > fileSize) return std::nullopt;

  const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * bits + 31) / 32 * 4;
  if (stride * static_cast<std::uint64_t>(layout.height) > fileSize - bitsOffset) return std::nullopt;

  // Every value below is at most the file's size, so it fits in size_t.
  layout.bitsPerPixel = static_cast<int>(bits);
  layout.paletteOffset = static_cast<std::size_t>(paletteOffset);
  layout.paletteEntries = static_cast<std::size_t>(tableEntries < indexable ? tableEntries : indexable);
  layout.bitsOffset = static_cast<std::size_t>(bitsOffset);
  layout.stride = static_cast<std::size_t>(stride);
  return layout;
}

std::string RenderName(const std::string& file, int scale) {
  if (scale == 1) return file;
  return file.substr(0, file.rfind('.')) + "_" + std::to_string(scale) + "x.gif";
}

}  // namespace toddle::model
