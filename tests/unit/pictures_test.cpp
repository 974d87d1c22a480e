// The committed picture files, parsed byte by byte: bitmap, GIF, icon and cursor layouts,
// palettes, the background around every figure, the mirrored walk frames and the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Channels are int so that differences between two colours can go negative before std::abs.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Palette entry 0 of every picture must be this colour; black is kept for the icon's transparent
// pixels.
constexpr Rgb kBackground{4, 2, 4};
constexpr Rgb kBlack{0, 0, 0};

Bytes Load(const std::string& name) {
  // A missing file yields an empty vector rather than an error, which the tests check with
  // ASSERT_FALSE(empty()).
  std::ifstream f(std::string(TODDLE_PICTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Little-endian reads through at(), so an offset past the end throws std::out_of_range instead of
// reading beyond the buffer.
unsigned U16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }
// Signed view of the same four bytes, used for width and height, where the sign tells row order.
int32_t S32(const Bytes& b, size_t at) { return int32_t(U32(b, at)); }

// A palette picture as read from a file: top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<int> index;
  // Indices are stored row-major with the top row first, whatever the file's own row order.
  int At(int x, int y) const { return index[size_t(y) * width + x]; }
  Rgb ColourAt(int x, int y) const { return palette[size_t(At(x, y))]; }
};

// ---- bitmaps -------------------------------------------------------------------------

Picture ReadBmp(const Bytes& b) {
  // Reads only the fixed layout CheckBitmap asserts first: 8 bits, a 40-byte info header, and 256
  // palette entries at 54, so the rows start at 54 + 1024 = 1078.
  Picture p;
  p.width = S32(b, 18);
  p.height = S32(b, 22);
  // Each palette entry is stored blue, green, red, reserved, hence the reversed offsets.
  for (int i = 0; i < 256; ++i)
    p.palette.push_back({b.at(54 + i * 4 + 2), b.at(54 + i * 4 + 1), b.at(54 + i * 4)});
  // Rows are padded to a multiple of 4 bytes: width 89 gives 92 and 165 gives 168; 92 × 99 = 9108
  // and 168 × 170 = 28560, the image sizes CheckBitmap expects.
  const size_t stride = (size_t(p.width) + 3) & ~size_t(3);
  // Positive heights are stored bottom row first, so picture row y comes from file row height - 1
  // - y.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.index.push_back(b.at(1078 + stride * size_t(p.height - 1 - y) + size_t(x)));
  return p;
}

// ---- GIF -----------------------------------------------------------------------------

// Decodes the LZW data of one image (minimum code size `min`) from its sub-blocks.
std::vector<int> Lzw(const Bytes& data, int min, size_t pixels) {
  // With min 8, code 256 clears the table and 257 ends the data.
  const int clear = 1 << min, end = clear + 1;
  std::vector<std::vector<int>> table;
  // After a reset, the table holds the clear single-index strings plus two empty slots for the
  // clear and end codes, so new strings start at end + 1.
  auto reset = [&] {
    table.assign(size_t(end + 1), {});
    for (int i = 0; i < clear; ++i) table[size_t(i)] = {i};
  };
  reset();
  // Codes start one bit wider than min; prev -1 means no code has been read since the last clear,
  // so nothing is added to the table yet.
  int size = min + 1, prev = -1;
  std::vector<int> out;
  size_t bit = 0;
  // Decoding stops when too few bits remain for a whole code or once enough indices for the image
  // have been produced.
  while (bit + size_t(size) <= data.size() * 8 && out.size() < pixels) {
    int code = 0;
    // Codes are packed least significant bit first across the concatenated sub-block bytes.
    for (int i = 0; i < size; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    if (code == clear) {
      reset();
      size = min + 1;
      prev = -1;
      continue;
    }
    if (code == end) break;
    std::vector<int> entry;
    if (code < int(table.size())) {
      entry = table[size_t(code)];
    } else {
      // A code not yet in the table is only valid right after a known code; straight after a clear
      // there is none.
      if (prev < 0) throw std::runtime_error("bad LZW code");
      // The code about to be added: prev's string followed by its own first index.
      entry = table[size_t(prev)];
      entry.push_back(entry[0]);
    }
    // Each code after the first adds prev's string plus the first index of this one, up to 4096
    // entries. The width grows when the table fills the current width, for example from 9 to 10
    // bits once it holds 512 entries, and never beyond 12 bits.
    if (prev >= 0 && table.size() < 4096) {
      std::vector<int> added = table[size_t(prev)];
      added.push_back(entry[0]);
      table.push_back(added);
      if (int(table.size()) == (1 << size) && size < 12) ++size;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    prev = code;
  }
  return out;
}

struct Gif {
  Picture picture;
  std::vector<std::array<uint8_t, 2>> extensions;  // (introducer 0x21, label) of each block
  Bytes graphicControl;                            // body of the graphic control block
  // Defaults are values the checks never expect, so a field the reader never reached fails the
  // test instead of passing.
  uint8_t screenFlags = 0, background = 0xFF, aspect = 0xFF, imageFlags = 0xFF;
  int left = -1, top = -1, imageWidth = 0, imageHeight = 0, images = 0, minCodeSize = 0;
  bool trailer = false;
};

Gif ReadGif(const Bytes& b) {
  Gif g;
  // The logical screen size follows the 6-byte signature.
  g.picture.width = int(U16(b, 6));
  g.picture.height = int(U16(b, 8));
  g.screenFlags = b.at(10);
  g.background = b.at(11);
  g.aspect = b.at(12);
  size_t at = 13;
  if (g.screenFlags & 0x80) {
    // Flags 0x87 give 2 << 7 = 256 entries, which is 768 bytes of RGB triples.
    const int entries = 2 << (g.screenFlags & 7);
    for (int i = 0; i < entries; ++i, at += 3) g.picture.palette.push_back({b.at(at), b.at(at + 1), b.at(at + 2)});
  }
  // Blocks are walked by their first byte: 0x3B is the trailer, 0x21 an extension, 0x2C an image;
  // any other byte throws.
  while (at < b.size()) {
    const uint8_t kind = b[at++];
    if (kind == 0x3B) {
      // The trailer counts only when it is the very last byte, so bytes after it fail the check.
      g.trailer = at == b.size();
      break;
    }
    if (kind == 0x21) {
      const uint8_t label = b.at(at++);
      g.extensions.push_back({kind, label});
      // Sub-blocks run until a zero length byte; only the body of a 0xF9 graphic control block is
      // kept.
      while (uint8_t n = b.at(at++)) {
        if (label == 0xF9) g.graphicControl.assign(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
      }
      continue;
    }
    if (kind != 0x2C) throw std::runtime_error("unexpected GIF block");
    // Images are counted, but each later one overwrites the position, size and pixels; the checks
    // expect exactly one.
    ++g.images;
    g.left = int(U16(b, at));
    g.top = int(U16(b, at + 2));
    g.imageWidth = int(U16(b, at + 4));
    g.imageHeight = int(U16(b, at + 6));
    g.imageFlags = b.at(at + 8);
    at += 9;
    g.minCodeSize = b.at(at++);
    // The data sub-blocks are joined before decoding, because codes straddle block boundaries.
    Bytes data;
    while (uint8_t n = b.at(at++)) {
      data.insert(data.end(), b.begin() + long(at), b.begin() + long(at + n));
      at += n;
    }
    // The pixel count caps the decode, so padding codes after the last pixel are ignored.
    g.picture.index = Lzw(data, g.minCodeSize, size_t(g.imageWidth) * size_t(g.imageHeight));
  }
  return g;
}

// ---- shared checks -------------------------------------------------------------------

// Entry 0 is the background colour and no other entry has it; no entry is pure black.
void ExpectBackgroundPalette(const Picture& p) {
  ASSERT_EQ(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], kBackground);
  for (size_t i = 1; i < p.palette.size(); ++i) {
    EXPECT_FALSE(p.palette[i] == kBackground) << "entry " << i << " repeats the background";
    EXPECT_FALSE(p.palette[i] == kBlack) << "entry " << i << " is pure black";
  }
}

// The whole border is entry 0, and the figure keeps the margins the saver relies on:
// 9 to 12 pixels of background at the top, 2 to 15 on the other sides.
void ExpectFramedFigure(const Picture& p, bool checkMargins) {
  // A short decode fails here before any At call indexes past the vector.
  ASSERT_EQ(p.index.size(), size_t(p.width) * size_t(p.height));
  for (int x = 0; x < p.width; ++x) {
    EXPECT_EQ(p.At(x, 0), 0) << "top border at x " << x;
    EXPECT_EQ(p.At(x, p.height - 1), 0) << "bottom border at x " << x;
  }
  for (int y = 0; y < p.height; ++y) {
    EXPECT_EQ(p.At(0, y), 0) << "left border at y " << y;
    EXPECT_EQ(p.At(p.width - 1, y), 0) << "right border at y " << y;
  }
  if (!checkMargins) return;
  // The box starts inverted (x0 at width, x1 at -1), so the first figure pixel sets both ends.
  int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, 0) << "no figure";
  EXPECT_GE(y0, 9);
  EXPECT_LE(y0, 12);
  // In order: the left, right and bottom margins.
  for (int margin : {x0, p.width - 1 - x1, p.height - 1 - y1}) {
    EXPECT_GE(margin, 2);
    EXPECT_LE(margin, 15);
  }
}

enum class Kind { WalkFrame, LargeFrame, TitleGif, PreviewGif, Icon, Cursor };

struct FileCase {
  const char* name;
  Kind kind;
  const char* mirrorOf = nullptr;  // walk7..walk12: the frame they mirror
};

// The order matters: RenderFileTest takes the first 21 entries, walk1 to BYE3, title and preview,
// leaving out the icon and the cursor.
const FileCase kFiles[] = {
    {"walk1.bmp", Kind::WalkFrame},  {"walk2.bmp", Kind::WalkFrame},
    {"walk3.bmp", Kind::WalkFrame},  {"walk4.bmp", Kind::WalkFrame},
    {"walk5.bmp", Kind::WalkFrame},  {"walk6.bmp", Kind::WalkFrame},
    {"walk7.bmp", Kind::WalkFrame, "walk1.bmp"},  {"walk8.bmp", Kind::WalkFrame, "walk2.bmp"},
    {"walk9.bmp", Kind::WalkFrame, "walk3.bmp"},  {"walk10.bmp", Kind::WalkFrame, "walk4.bmp"},
    {"walk11.bmp", Kind::WalkFrame, "walk5.bmp"}, {"walk12.bmp", Kind::WalkFrame, "walk6.bmp"},
    {"walk13.bmp", Kind::LargeFrame}, {"walk14.bmp", Kind::LargeFrame},
    {"walk15.bmp", Kind::LargeFrame}, {"walk16.bmp", Kind::LargeFrame},
    {"BYE1.bmp", Kind::LargeFrame},   {"BYE2.bmp", Kind::LargeFrame},
    {"BYE3.bmp", Kind::LargeFrame},   {"title.gif", Kind::TitleGif},
    {"preview.gif", Kind::PreviewGif}, {"toddle.ico", Kind::Icon},
    {"link.cur", Kind::Cursor},
};

void CheckBitmap(const Bytes& b, const FileCase& c) {
  const bool walk = c.kind == Kind::WalkFrame;
  // Walk frames are 89 × 99 and large frames 165 × 170; each file size is 1078 header and palette
  // bytes plus the padded rows: 1078 + 9108 = 10186.
  const int w = walk ? 89 : 165, h = walk ? 99 : 170;
  const uint32_t imageBytes = walk ? 9108 : 28560, fileBytes = walk ? 10186 : 29638;
  ASSERT_EQ(b.size(), fileBytes);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), fileBytes);
  EXPECT_EQ(U32(b, 6), 0u);  // both reserved words
  EXPECT_EQ(U32(b, 10), 1078u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(S32(b, 18), w);
  EXPECT_EQ(S32(b, 22), h);  // positive: bottom-up rows
  EXPECT_EQ(U16(b, 26), 1u);
  EXPECT_EQ(U16(b, 28), 8u);
  EXPECT_EQ(U32(b, 30), 0u);  // BI_RGB
  EXPECT_EQ(U32(b, 34), imageBytes);
  // The resolution, colours-used and important-colours fields of the info header are all zero.
  for (size_t field : {38u, 42u, 46u, 50u}) EXPECT_EQ(U32(b, field), 0u) << "field at " << field;
  // The fourth byte of each palette entry is the reserved byte.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(b[54 + i * 4 + 3], 0) << "palette entry " << i;
  const Picture p = ReadBmp(b);
  ExpectBackgroundPalette(p);
  ExpectFramedFigure(p, true);

  // A mirror frame must carry its partner's palette bytes unchanged, and every pixel's colour must
  // lie within 40 per channel of the partner's pixel at x flipped to w - 1 - x.
  if (c.mirrorOf) {
    const Bytes partnerBytes = Load(c.mirrorOf);
    ASSERT_EQ(partnerBytes.size(), b.size());
    EXPECT_TRUE(std::equal(b.begin() + 54, b.begin() + 1078, partnerBytes.begin() + 54))
        << "palette differs from " << c.mirrorOf;
    const Picture partner = ReadBmp(partnerBytes);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb a = p.ColourAt(x, y), m = partner.ColourAt(w - 1 - x, y);
        worst = std::max({worst, std::abs(a.r - m.r), std::abs(a.g - m.g), std::abs(a.b - m.b)});
      }
    EXPECT_LE(worst, 40) << "not a mirror image of " << c.mirrorOf;
  }
}

void CheckGif(const Bytes& b, const FileCase& c) {
  const bool title = c.kind == Kind::TitleGif;
  // At least the 13-byte header and the 768-byte global palette must be present before ReadGif
  // runs.
  ASSERT_GE(b.size(), 13u + 768u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  const Gif g = ReadGif(b);
  EXPECT_EQ(g.picture.width, title ? 165 : 216);
  EXPECT_EQ(g.picture.height, 170);
  EXPECT_EQ(g.screenFlags, 0x87) << "global 256-entry palette, colour resolution 0, not sorted";
  EXPECT_EQ(g.background, 0);
  EXPECT_EQ(g.aspect, 0);
  EXPECT_EQ(g.images, 1);
  EXPECT_EQ(g.left, 0);
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(g.imageWidth, g.picture.width);
  EXPECT_EQ(g.imageHeight, g.picture.height);
  EXPECT_EQ(g.imageFlags, 0) << "no local palette, no interlacing";
  EXPECT_EQ(g.minCodeSize, 8);
  EXPECT_TRUE(g.trailer);
  // The title has no extension blocks; the preview has exactly one graphic control block with a
  // 4-byte body.
  if (title) {
    EXPECT_TRUE(g.extensions.empty());
  } else {
    ASSERT_EQ(g.extensions.size(), 1u);
    EXPECT_EQ(g.extensions[0][1], 0xF9);
    ASSERT_EQ(g.graphicControl.size(), 4u);
    EXPECT_EQ(g.graphicControl[0], 0) << "disposal 0, no transparency";
    // Bytes 1 and 2 of the graphic control body hold the delay.
    EXPECT_EQ(U16(g.graphicControl, 1), 0u) << "delay";
  }
  ExpectBackgroundPalette(g.picture);
  // The lettering runs to within a few pixels of the sides, so only the border is checked
  // here, and the rows the layout keeps free.
  ExpectFramedFigure(g.picture, false);
  const Picture& p = g.picture;
  // A row is used if any pixel is not entry 0.
  auto rowUsed = [&](int y) {
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y)) return true;
    return false;
  };
  // Gives (width, -1) when the rows hold no figure pixel, which fails the bounds checks that
  // follow.
  auto spanOfRows = [&](int from, int to) {  // leftmost and rightmost non-background x
    int x0 = p.width, x1 = -1;
    for (int y = from; y <= to; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.At(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    return std::make_pair(x0, x1);
  };
  if (title) {
    // The title line fills rows 153..166 across the width; below it only background.
    for (int y = 167; y < 170; ++y) EXPECT_FALSE(rowUsed(y)) << "row " << y;
    const auto [x0, x1] = spanOfRows(153, 166);
    EXPECT_LE(x0, 12);
    EXPECT_GE(x1, 152);
  } else {
    // The figure in rows 2..118, the lettering in rows 129..158, background elsewhere.
    for (int y : {0, 1, 119, 120, 127, 128, 159, 160, 169}) EXPECT_FALSE(rowUsed(y)) << "row " << y;
    const auto [fx0, fx1] = spanOfRows(2, 118);
    // The figure must be 115 pixels wide, give or take 8.
    EXPECT_NEAR(fx1 - fx0 + 1, 115, 8) << "figure width";
    const auto [lx0, lx1] = spanOfRows(129, 158);
    EXPECT_LE(lx0, 12);
    EXPECT_GE(lx1, 203);
  }
}

void CheckIcon(const Bytes& b) {
  // 2238 = 6-byte header + 16-byte entry + 40-byte info + 1024 palette + 1024 colour bytes + 128
  // mask bytes; the image takes 2238 - 22 = 2216 bytes, starting at 22.
  ASSERT_EQ(b.size(), 2238u);
  EXPECT_EQ(U16(b, 0), 0u);
  EXPECT_EQ(U16(b, 2), 1u);  // icon
  EXPECT_EQ(U16(b, 4), 1u);  // one image
  EXPECT_EQ(b[6], 32);
  EXPECT_EQ(b[7], 32);
  EXPECT_EQ(b[8], 0);   // colour count: read from the image
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(U16(b, 10), 0u);  // planes
  EXPECT_EQ(U16(b, 12), 0u);  // bit count
  EXPECT_EQ(U32(b, 14), 2216u);
  EXPECT_EQ(U32(b, 18), 22u);
  const size_t info = 22, palette = info + 40, colour = palette + 1024, mask = colour + 1024;
  EXPECT_EQ(U32(b, info), 40u);
  EXPECT_EQ(S32(b, info + 4), 32);
  // The height is doubled: the 32 colour rows and the 32 mask rows share one image.
  EXPECT_EQ(S32(b, info + 8), 64);  // colour image and mask
  EXPECT_EQ(U16(b, info + 12), 1u);
  EXPECT_EQ(U16(b, info + 14), 8u);
  EXPECT_EQ(U32(b, info + 16), 0u);
  int transparent = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const size_t row = size_t(31 - y);
      // Mask rows are 4 bytes, bottom row first, with the leftmost pixel in bit 7; a set bit marks
      // the pixel transparent.
      const bool masked = (b[mask + row * 4 + size_t(x / 8)] >> (7 - x % 8)) & 1;
      const size_t ix = b[colour + row * 32 + size_t(x)];
      const Rgb c{b[palette + ix * 4 + 2], b[palette + ix * 4 + 1], b[palette + ix * 4]};
      if (masked) {
        ++transparent;
        // Under a set mask bit the colour must be black, so nothing is drawn over what lies
        // beneath.
        EXPECT_EQ(c, kBlack) << "transparent pixel " << x << "," << y << " must be black";
      } else {
        EXPECT_FALSE(c == kBlack) << "opaque pixel " << x << "," << y << " is pure black";
      }
      const bool corner = (x == 0 || x == 31) && (y == 0 || y == 31);
      if (corner) {
        EXPECT_TRUE(masked) << "corner " << x << "," << y << " should be transparent";
      }
    }
  // Between 100 and 700 of the 1024 pixels are transparent: neither a bare square nor an empty
  // icon.
  EXPECT_GT(transparent, 100);
  EXPECT_LT(transparent, 700);
}

void CheckCursor(const Bytes& b) {
  // 326 = 22 + 40 info + 8 for two palette entries + 128 colour + 128 mask; the image takes 304
  // bytes, starting at 22.
  ASSERT_EQ(b.size(), 326u);
  EXPECT_EQ(U16(b, 0), 0u);
  EXPECT_EQ(U16(b, 2), 2u);  // cursor
  EXPECT_EQ(U16(b, 4), 1u);
  EXPECT_EQ(b[6], 32);
  EXPECT_EQ(b[7], 32);
  // In a cursor entry, the bytes used for planes and bit count in an icon hold the hotspot
  // instead.
  EXPECT_EQ(U16(b, 10), 13u);  // hotspot x
  EXPECT_EQ(U16(b, 12), 9u);   // hotspot y
  EXPECT_EQ(U32(b, 14), 304u);
  EXPECT_EQ(U32(b, 18), 22u);
  // At 1 bit per pixel, the colour and mask images are each 32 rows of 4 bytes.
  const size_t info = 22, palette = info + 40, colour = palette + 8, mask = colour + 128;
  EXPECT_EQ(U32(b, info), 40u);
  EXPECT_EQ(S32(b, info + 8), 64);
  EXPECT_EQ(U16(b, info + 14), 1u);
  EXPECT_EQ(U32(b, palette), 0x000000u);
  EXPECT_EQ(U32(b, palette + 4), 0xFFFFFFu);
  // 0 transparent, 1 black, 2 white.
  auto pixel = [&](int x, int y) {
    // The same byte offset serves both planes, since both have 4-byte rows stored bottom row
    // first.
    const size_t row = size_t(31 - y) * 4 + size_t(x / 8);
    const int bit = 7 - x % 8;
    if ((b[mask + row] >> bit) & 1) return 0;
    // A colour bit of 1 picks palette entry 1, white; 0 picks entry 0, black.
    return (b[colour + row] >> bit) & 1 ? 2 : 1;
  };
  int x0 = 32, y0 = 32, x1 = -1, y1 = -1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (pixel(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  // The hand fills columns 8 to 23 and rows 9 to 26.
  EXPECT_EQ(x0, 8);
  EXPECT_EQ(x1, 23);
  EXPECT_EQ(y0, 9);
  EXPECT_EQ(y1, 26);
  EXPECT_NE(pixel(13, 9), 0) << "the hotspot is on the fingertip";
  // The cuff: the bottom three rows of the hand are solid black wherever they are drawn.
  for (int y = 24; y <= 26; ++y) {
    int black = 0;
    for (int x = 0; x < 32; ++x) {
      EXPECT_NE(pixel(x, y), 2) << "white in the cuff at " << x << "," << y;
      black += pixel(x, y) == 1;
    }
    EXPECT_GE(black, 8) << "cuff row " << y;
  }
  int white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) white += pixel(x, y) == 2;
  EXPECT_GT(white, 80) << "a white hand";
}

// One instance per kFiles entry; the test switches on the entry's kind.
class PictureFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(PictureFileTest, FollowsItsLayout) {
  const FileCase& c = GetParam();
  const Bytes b = Load(c.name);
  ASSERT_FALSE(b.empty()) << "missing " << c.name;
  switch (c.kind) {
    case Kind::WalkFrame:
    case Kind::LargeFrame: CheckBitmap(b, c); break;
    case Kind::TitleGif:
    case Kind::PreviewGif: CheckGif(b, c); break;
    case Kind::Icon: CheckIcon(b); break;
    case Kind::Cursor: CheckCursor(b); break;
  }
}

// Test names allow only letters, digits and underscores, so "walk1.bmp" becomes "walk1_bmp".
std::string CaseName(const ::testing::TestParamInfo<FileCase>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (ch == '.') ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Committed, PictureFileTest, ::testing::ValuesIn(kFiles), CaseName);

// Every frame carries its own palette: apart from the mirrored pairs, no two frames
// share one, and no two stores hold the same file.
TEST(PictureSet, OnlyMirroredPairsShareAPalette) {
  // Both maps are keyed by raw bytes: files catches two entries holding identical files, palettes
  // records which file first used each palette.
  std::map<Bytes, std::string> palettes, files;
  for (const FileCase& c : kFiles) {
    const Bytes b = Load(c.name);
    ASSERT_FALSE(b.empty()) << c.name;
    EXPECT_TRUE(files.emplace(b, c.name).second) << c.name << " repeats another file";
    if (c.kind != Kind::WalkFrame && c.kind != Kind::LargeFrame) continue;
    // The 1024 palette bytes that follow the 54-byte bitmap header.
    const Bytes palette(b.begin() + 54, b.begin() + 1078);
    auto [it, fresh] = palettes.emplace(palette, c.name);
    if (!fresh) {
      // kFiles lists walk1 to walk6 before their mirrors, so the palette is always first recorded
      // under the partner that mirrorOf names.
      const bool pair = (c.mirrorOf && it->second == c.mirrorOf);
      EXPECT_TRUE(pair) << c.name << " shares the palette of " << it->second;
    }
  }
}

// The renders for twice the designed pixels: a GIF of each frame, the title and the preview,
// exactly twice the size, under the same palette and background rules, and the same picture:
// halved again (2 x 2 pixels averaged) it is close to the designed file.
class RenderFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(RenderFileTest, IsTheSamePictureAtTwiceThePixels) {
  const FileCase& c = GetParam();
  // "walk1.bmp" gives the stem "walk1" and the render "walk1_2x.gif".
  const std::string designed = c.name, stem = designed.substr(0, designed.rfind('.'));
  const Bytes b = Load(stem + "_2x.gif"), base = Load(c.name);
  ASSERT_FALSE(b.empty()) << "missing " << stem << "_2x.gif";
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  const Gif g = ReadGif(b);
  const bool gif = designed.substr(designed.size() - 4) == ".gif";
  // The designed file is read with the reader for its own format.
  const Picture one = gif ? ReadGif(base).picture : ReadBmp(base);
  const Picture& two = g.picture;
  ASSERT_EQ(two.width, 2 * one.width);
  ASSERT_EQ(two.height, 2 * one.height);
  EXPECT_EQ(g.screenFlags, 0x87) << "global 256-entry palette";
  EXPECT_EQ(g.images, 1);
  EXPECT_EQ(g.imageFlags, 0) << "no local palette, no interlacing";
  ExpectBackgroundPalette(two);
  ExpectFramedFigure(two, false);
  long total = 0;
  for (int y = 0; y < one.height; ++y)
    for (int x = 0; x < one.width; ++x) {
      int r = 0, gr = 0, bl = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const Rgb c2 = two.ColourAt(2 * x + dx, 2 * y + dy);
          r += c2.r, gr += c2.g, bl += c2.b;
        }
      const Rgb c1 = one.ColourAt(x, y);
      total += std::abs(r / 4 - c1.r) + std::abs(gr / 4 - c1.g) + std::abs(bl / 4 - c1.b);
    }
  // The mean absolute difference per channel over the whole designed picture must stay below 12.
  const double mean = double(total) / (3.0 * one.width * one.height);
  EXPECT_LT(mean, 12.0) << "the render does not match the designed picture";
}

// The first 21 entries are the frames, the title and the preview; the icon and the cursor have no
// renders.
INSTANTIATE_TEST_SUITE_P(Committed, RenderFileTest,
                         ::testing::ValuesIn(std::begin(kFiles), std::begin(kFiles) + 21), CaseName);

}  // namespace
