// Picture file headers: little-endian fields, sizes from the first bytes, and the bitmap layout
// that every bitmap decoder reads through: sound files are read where their parts are, and
// hostile headers (lengths and offsets past the bytes, sums that wrap in 32 bits, a height with
// no positive counterpart) are refused by the layout and the decoder alike, never read past.
#include "model/picture_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "raster/pixel_picture.h"
#include "raster/picture_pixels.h"

namespace toddle::model {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(PictureHeader, LittleEndianFields) {
  struct Case {
    unsigned char bytes[4];
    std::uint16_t u16;
    std::uint32_t u32;
    std::int32_t i32;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 0x0201, 0x04030201u, 0x04030201},
      {{0x01, 0x82, 0x03, 0x84}, 0x8201, 0x84038201u, -0x7BFC7DFF},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFF, 0x7FFFFFFFu, INT32_MAX},
      {{0x00, 0x00, 0x00, 0x80}, 0x0000, 0x80000000u, INT32_MIN},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFFu, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u32);
    EXPECT_EQ(ReadU16LE(c.bytes), c.u16);
    EXPECT_EQ(ReadU32LE(c.bytes), c.u32);
    EXPECT_EQ(ReadI32LE(c.bytes), c.i32);
  }
}

void Put16(Bytes& f, std::size_t at, std::uint32_t v) {
  f.at(at) = static_cast<unsigned char>(v);
  f.at(at + 1) = static_cast<unsigned char>(v >> 8);
}
void Put32(Bytes& f, std::size_t at, std::uint32_t v) {
  Put16(f, at, v);
  Put16(f, at + 2, v >> 16);
}

// The parts of a bitmap file to write.
struct BitmapParts {
  int width = 2, height = 2, bits = 8;
  std::uint32_t infoSize = 40;
  std::uint32_t tableEntries = 256;  // written to the file
  std::uint32_t coloursUsed = 0;     // as the header counts them
  std::uint32_t gap = 0;             // bytes between the table and the rows
};

// Entry 0 of the table is kEntry0 and every other entry white; every extra byte of a longer
// info header and of the gap is 0xFF; the rows are all zero. So each pixel of a sound file
// decodes to kEntry0 (or black without a table), and a decoder that looks for the table or
// the rows anywhere else sees other colours.
const std::uint32_t kEntry0 = raster::Bgra(0x30, 0x20, 0x10);

Bytes WriteBitmap(const BitmapParts& p) {
  const std::uint32_t rowsAt = 14 + p.infoSize + 4 * p.tableEntries + p.gap;
  const std::size_t stride = (static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.bits) + 31) / 32 * 4;
  const std::size_t rows = static_cast<std::size_t>(p.height < 0 ? -p.height : p.height);
  Bytes f(rowsAt, 0xFF);
  std::fill(f.begin(), f.begin() + 14 + 40, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<std::uint32_t>(rowsAt + stride * rows));
  Put32(f, 10, rowsAt);
  Put32(f, 14, p.infoSize);
  Put32(f, 18, static_cast<std::uint32_t>(p.width));
  Put32(f, 22, static_cast<std::uint32_t>(p.height));
  Put16(f, 26, 1);
  Put16(f, 28, static_cast<std::uint32_t>(p.bits));
  Put32(f, 46, p.coloursUsed);
  for (std::uint32_t i = 0; i < p.tableEntries; ++i) {
    const std::size_t at = 14 + p.infoSize + 4 * i;
    f[at] = i == 0 ? 0x10 : 0xFF;  // blue, green, red, reserved
    f[at + 1] = i == 0 ? 0x20 : 0xFF;
    f[at + 2] = i == 0 ? 0x30 : 0xFF;
    f[at + 3] = 0;
  }
  f.resize(rowsAt + stride * rows, 0);
  return f;
}

TEST(PictureHeader, SoundBitmapsAreReadWhereTheirPartsAre) {
  struct Case {
    const char* name;
    BitmapParts parts;
    BitmapLayout want;
  };
  const Case cases[] = {
      {"8 bits, bottom row first, the whole table counted as 0", {3, 2, 8, 40, 256, 0, 0},
       {3, 2, false, 8, 54, 256, 54 + 1024, 4}},
      {"4 bits, top row first, three colours counted", {3, -2, 4, 40, 3, 3, 0}, {3, 2, true, 4, 54, 3, 54 + 12, 4}},
      {"1 bit, a row wider than a byte", {9, 1, 1, 40, 2, 0, 0}, {9, 1, false, 1, 54, 2, 54 + 8, 4}},
      {"1 bit, a table longer than the depth indexes", {2, 2, 1, 40, 4, 4, 0}, {2, 2, false, 1, 54, 2, 54 + 16, 4}},
      {"8 bits, the rows after a gap", {2, 2, 8, 40, 256, 0, 6}, {2, 2, false, 8, 54, 256, 54 + 1024 + 6, 4}},
      {"24 bits after a 124-byte info header", {2, 3, 24, 124, 0, 0, 0}, {2, 3, false, 24, 138, 0, 138, 8}},
      {"32 bits, top row first", {3, -1, 32, 40, 0, 0, 0}, {3, 1, true, 32, 54, 0, 54, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteBitmap(c.parts);
    const std::optional<BitmapLayout> got = ParseBitmap(file.data(), file.size());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->width, c.want.width);
    EXPECT_EQ(got->height, c.want.height);
    EXPECT_EQ(got->topDown, c.want.topDown);
    EXPECT_EQ(got->bitsPerPixel, c.want.bitsPerPixel);
    EXPECT_EQ(got->paletteOffset, c.want.paletteOffset);
    EXPECT_EQ(got->paletteEntries, c.want.paletteEntries);
    EXPECT_EQ(got->bitsOffset, c.want.bitsOffset);
    EXPECT_EQ(got->stride, c.want.stride);

    // The size from the first bytes alone is the layout's.
    int w = 0, h = 0;
    ASSERT_TRUE(PictureSizeFromHeader(file.data(), 26, w, h));
    EXPECT_EQ(w, c.want.width);
    EXPECT_EQ(h, c.want.height);

    // The decoder reads the table and the rows where the layout puts them.
    const auto picture = raster::DecodePicture({file.data(), file.size()}, "t.bmp");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->WidthPx(), c.want.width);
    EXPECT_EQ(picture->HeightPx(), c.want.height);
    const std::uint32_t colour = c.want.bitsPerPixel <= 8 ? kEntry0 : raster::Bgra(0, 0, 0);
    for (std::uint32_t p : picture->Pixels()) EXPECT_EQ(p, colour);
  }
}

TEST(PictureHeader, HostileBitmapsAreRefusedByTheLayoutAndTheDecoder) {
  const BitmapParts sound;  // 2 x 2, 8 bits, 256 colours, 1086 bytes
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    bool sizeKnown;  // the first 26 bytes still give a size
  };
  const Case cases[] = {
      // 14 + size + the table wrap to a few bytes in 32 bits, which would pass for "before the rows".
      {"info header size 0xFFFFFFF0", [](Bytes& f) { Put32(f, 14, 0xFFFFFFF0u); }, true},
      {"info header size 0xFFFFFFFF", [](Bytes& f) { Put32(f, 14, 0xFFFFFFFFu); }, true},
      {"info header size past the file", [](Bytes& f) { Put32(f, 14, static_cast<std::uint32_t>(f.size())); }, true},
      {"info header shorter than 40 bytes", [](Bytes& f) { Put32(f, 14, 12); }, true},
      {"height -2^31", [](Bytes& f) { Put32(f, 22, 0x80000000u); }, false},
      {"height 0", [](Bytes& f) { Put32(f, 22, 0); }, false},
      {"width 0", [](Bytes& f) { Put32(f, 18, 0); }, false},
      {"width negative", [](Bytes& f) { Put32(f, 18, static_cast<std::uint32_t>(-2)); }, false},
      {"width 2^31 - 1", [](Bytes& f) { Put32(f, 18, 0x7FFFFFFFu); }, true},
      {"wider than any picture, its rows all there",
       [](Bytes& f) {
         Put32(f, 18, kMaxPictureSide + 1);
         f.resize(f.size() + 2 * static_cast<std::size_t>(kMaxPictureSide), 0);
       },
       true},
      // 4 * 2^30 is 0 in 32 bits.
      {"colour count 2^30", [](Bytes& f) { Put32(f, 46, 0x40000000u); }, true},
      {"colour table into the rows", [](Bytes& f) { Put32(f, 46, 257); }, true},
      {"rows from past the end", [](Bytes& f) { Put32(f, 10, static_cast<std::uint32_t>(f.size() + 1)); }, true},
      {"rows from 0xFFFFFFFF", [](Bytes& f) { Put32(f, 10, 0xFFFFFFFFu); }, true},
      {"rows inside the colour table", [](Bytes& f) { Put32(f, 10, 60); }, true},
      {"more rows than the file holds", [](Bytes& f) { Put32(f, 22, 3); }, true},
      {"file cut in the last row", [](Bytes& f) { f.resize(f.size() - 1); }, true},
      {"file cut in the colour table", [](Bytes& f) { f.resize(100); }, true},
      {"file cut in the info header", [](Bytes& f) { f.resize(40); }, true},
      {"file cut before the size", [](Bytes& f) { f.resize(25); }, false},
      {"compressed", [](Bytes& f) { Put32(f, 30, 1); }, true},
      {"two planes", [](Bytes& f) { Put16(f, 26, 2); }, true},
      {"16 bits per pixel", [](Bytes& f) { Put16(f, 28, 16); }, true},
      {"not a bitmap", [](Bytes& f) { f[1] = 'A'; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = WriteBitmap(sound);
    c.spoil(file);
    file.shrink_to_fit();  // exactly the bytes there are, so a read past them is caught
    EXPECT_FALSE(ParseBitmap(file.data(), file.size()).has_value());
    EXPECT_EQ(raster::DecodePicture({file.data(), file.size()}, "t.bmp"), nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(PictureSizeFromHeader(file.data(), file.size(), w, h), c.sizeKnown);
    EXPECT_EQ(raster::PictureSize({file.data(), file.size()}, w, h), c.sizeKnown);
    if (c.sizeKnown) {
      EXPECT_GT(h, 0);
    }
  }
  EXPECT_FALSE(ParseBitmap(nullptr, 0).has_value());
}

}  // namespace
}  // namespace toddle::model
