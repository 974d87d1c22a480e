// Byte layouts of the picture files: 8-bit bitmaps, GIF89a (through giflib), icon and
// cursor. Every field is written explicitly so that the same pixels give the same bytes.
#include "formats.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace art {
namespace {

// Little-endian, low byte first, as every multi-byte field in these layouts is stored: 1078
// (0x0436) is written as 36 04.
void Put16(std::vector<uint8_t>& o, unsigned v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
// Reads a little-endian value at byte offset at, and throws before reading past the end, so a
// short file fails with "truncated picture".
unsigned Get16(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("truncated picture");
  return b[at] | (b[at + 1] << 8);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("truncated picture");
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// Writes the 40-byte info header, whose first field is its own size. Icons and cursors pass height
// 64 for a 32-row image because the header counts colour rows and mask rows together.
void PutInfoHeader(std::vector<uint8_t>& o, int w, int h, int bpp, uint32_t imageBytes) {
  Put32(o, 40);
  Put32(o, uint32_t(w));
  Put32(o, uint32_t(h));
  Put16(o, 1);    // planes
  Put16(o, unsigned(bpp));
  Put32(o, 0);    // BI_RGB
  Put32(o, imageBytes);
  Put32(o, 0);    // resolution
  Put32(o, 0);
  Put32(o, 0);    // colours used: all 2^bpp
  Put32(o, 0);    // important colours
}

// Each entry is blue, green, red, then a zero byte, so 256 entries take the 1024 bytes counted in
// the offsets below.
void PutPalette(std::vector<uint8_t>& o, const std::array<Rgb, 256>& pal) {
  for (const Rgb& c : pal) {
    o.push_back(c.b);
    o.push_back(c.g);
    o.push_back(c.r);
    o.push_back(0);
  }
}

// Rows of 8-bit indices, bottom row first, each padded to a 4-byte boundary.
void PutRows8(std::vector<uint8_t>& o, const Indexed& img) {
  // Rounds the width up to a multiple of four: width 30 gives stride 32, so two zero bytes pad
  // each row.
  const int stride = (img.width + 3) & ~3;
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) o.push_back(img.at(x, y));
    for (int x = img.width; x < stride; ++x) o.push_back(0);
  }
}

// 1-bit rows of a 32-pixel-wide image, bottom row first (4 bytes per row, no padding).
void PutRows1(std::vector<uint8_t>& o, int h, const std::function<bool(int, int)>& bit) {
  // The leftmost pixel goes in the high bit of the first byte: x = 10 sets 0x80 >> 2 = 0x20 in
  // byte 1. A row of 32 one-bit pixels is already 4-byte aligned.
  for (int y = h - 1; y >= 0; --y)
    for (int byte = 0; byte < 4; ++byte) {
      uint8_t v = 0;
      for (int b = 0; b < 8; ++b)
        if (bit(byte * 8 + b, y)) v |= uint8_t(0x80 >> b);
      o.push_back(v);
    }
}

// A 6-byte header (reserved 0, type, count 1) is followed by one 16-byte entry. For a cursor the
// two 16-bit fields hold the hotspot x and y. For an icon they hold planes and bit count, here
// both 0.
void PutIconDir(std::vector<uint8_t>& o, unsigned type, unsigned colours, unsigned planesOrX,
                unsigned bitsOrY, uint32_t imageBytes) {
  Put16(o, 0);
  Put16(o, type);  // 1 icon, 2 cursor
  Put16(o, 1);     // one image
  o.push_back(32);  // width
  o.push_back(32);  // height
  o.push_back(uint8_t(colours));
  o.push_back(0);
  Put16(o, planesOrX);
  Put16(o, bitsOrY);
  Put32(o, imageBytes);
  Put32(o, 22);  // the image follows the 6-byte header and one 16-byte entry
}

// This is giflib's output callback. UserData is the vector given to EGifOpen, and returning len
// reports every byte as taken.
int WriteToVector(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

struct GifReader {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};
// Copies at most what remains after pos, so near the end it returns fewer bytes than asked, and 0
// once the vector is used up.
int ReadFromVector(GifFileType* gif, GifByteType* data, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  const size_t n = std::min(size_t(len), r->bytes->size() - r->pos);
  std::memcpy(data, r->bytes->data() + r->pos, n);
  r->pos += n;
  return int(n);
}

// Uses only the first image and the global colour map, so every decoded pixel gets alpha 255. The
// image is placed at its Left/Top offset inside a buffer the size of the logical screen.
Rgba DecodeGif(const std::vector<uint8_t>& bytes) {
  GifReader reader{&bytes};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromVector, &err);
  if (!gif) throw std::runtime_error("not a GIF");
  // DGifSlurp reads the whole file into SavedImages. On failure, or with no image or no global
  // map, the handle is closed before throwing.
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
    DGifCloseFile(gif, &err);
    throw std::runtime_error("unreadable GIF");
  }
  Rgba out(gif->SWidth, gif->SHeight);
  const SavedImage& im = gif->SavedImages[0];
  for (int y = 0; y < im.ImageDesc.Height; ++y)
    for (int x = 0; x < im.ImageDesc.Width; ++x) {
      const GifColorType c = gif->SColorMap->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
      uint8_t* p = out.at(x + im.ImageDesc.Left, y + im.ImageDesc.Top);
      p[0] = c.Red; p[1] = c.Green; p[2] = c.Blue; p[3] = 255;
    }
  DGifCloseFile(gif, &err);
  return out;
}

// A BITMAPINFOHEADER image as found in bitmaps (no mask) and icons/cursors (mask after
// the colour rows, height doubled).
Rgba DecodeDib(const std::vector<uint8_t>& b, size_t info, size_t pixels, bool withMask) {
  // Width is at +4, height at +8 and bit count at +14, and the palette follows the 40-byte header.
  // With a mask the stored height covers colour plus mask rows, so 64 becomes 32.
  const int w = int(Get32(b, info + 4));
  const int h = int(Get32(b, info + 8)) / (withMask ? 2 : 1);
  const int bpp = int(Get16(b, info + 14));
  const size_t palette = info + 40;
  if (bpp != 1 && bpp != 8) throw std::runtime_error("unsupported depth");
  // Rows are padded to 32 bits: for w = 32 an 8-bit row takes 32 bytes and a 1-bit row 4. The mask
  // is always 1 bit per pixel and has its own stride.
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
  // The colour and mask rows must fit in b before the loop reads them.
  if (pixels + stride * h + (withMask ? maskStride * h : 0) > b.size())
    throw std::runtime_error("truncated picture");
  Rgba out(w, h);
  for (int y = 0; y < h; ++y) {
    // Storage is bottom-up, so output row y comes from stored row h-1-y. The mask rows follow all
    // the colour rows.
    const size_t row = pixels + stride * size_t(h - 1 - y);
    const size_t mrow = pixels + stride * h + maskStride * size_t(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // At 1 bit per pixel, pixel x is bit 7 - x%8 of byte x/8, high bit first, the order PutRows1
      // writes.
      const unsigned ix = bpp == 8 ? b[row + x] : (b[row + x / 8] >> (7 - x % 8)) & 1;
      uint8_t* p = out.at(x, y);
      p[0] = b[palette + ix * 4 + 2];
      p[1] = b[palette + ix * 4 + 1];
      p[2] = b[palette + ix * 4];
      // A set mask bit gives alpha 0.
      p[3] = withMask && ((b[mrow + x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> WriteBmp8(const Indexed& img) {
  // Counts padded rows: 30x20 gives 32*20 = 640. The file size is 14 + 40 + 1024 + 640, and pixels
  // start at 1078. The two zero 16-bit fields in between are reserved.
  const uint32_t imageBytes = uint32_t(((img.width + 3) & ~3) * img.height);
  std::vector<uint8_t> o;
  o.push_back('B');
  o.push_back('M');
  Put32(o, 14 + 40 + 1024 + imageBytes);
  Put16(o, 0);
  Put16(o, 0);
  Put32(o, 14 + 40 + 1024);
  PutInfoHeader(o, img.width, img.height, 8, imageBytes);
  PutPalette(o, img.palette);
  PutRows8(o, img);
  return o;
}

std::vector<uint8_t> WriteGif(const Indexed& img, bool graphicControl) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  EGifSetGifVersion(gif, true);  // GIF89a even without extension blocks
  // Copies all 256 palette entries; SortFlag false marks the map as unsorted.
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i)
    map->Colors[i] = GifColorType{img.palette[i].r, img.palette[i].g, img.palette[i].b};
  map->SortFlag = false;
  bool ok = true;
  // Colour resolution 1 is written as the field value 0.
  ok = ok && EGifPutScreenDesc(gif, img.width, img.height, 1, 0, map) == GIF_OK;
  if (graphicControl) {
    // Flags 0 (no disposal, no user input, no transparency), delay 0, index 0.
    const GifByteType gce[4] = {0, 0, 0, 0};
    // Written after the screen descriptor and before the image descriptor, so it applies to the
    // one image.
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
  }
  // The image covers the whole screen from 0,0 without interlacing, with no local map, so the
  // global palette applies.
  ok = ok && EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(size_t(img.width));
  // Writes rows top to bottom and stops at the first failure. Even then the map is freed and the
  // file closed before the single throw.
  for (int y = 0; ok && y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) row[size_t(x)] = img.at(x, y);
    ok = EGifPutLine(gif, row.data(), img.width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Runs whatever happened before, so the handle is always released, and a failed close also
  // counts as failure.
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  if (!ok) throw std::runtime_error("GIF encoding failed");
  return out;
}

std::vector<uint8_t> WriteIcon(const Indexed& img, const std::vector<bool>& transparent) {
  if (img.width != 32 || img.height != 32) throw std::runtime_error("icon must be 32x32");
  // 40 header + 1024 palette + 32*32 colour bytes + 32 rows of 4 mask bytes = 2216.
  const uint32_t imageBytes = 40 + 1024 + 32 * 32 + 32 * 4;
  std::vector<uint8_t> o;
  PutIconDir(o, 1, 0, 0, 0, imageBytes);
  PutInfoHeader(o, 32, 64, 8, 32 * 32 + 32 * 4);
  PutPalette(o, img.palette);
  // Works on a copy so the caller's image keeps its indices. Transparent pixels get index 0 here
  // and a set bit in the mask written below.
  Indexed xorImage = img;
  for (size_t i = 0; i < transparent.size(); ++i)
    if (transparent[i]) xorImage.index[i] = 0;  // entry 0 is black in an icon palette
  PutRows8(o, xorImage);
  PutRows1(o, 32, [&](int x, int y) { return bool(transparent[size_t(y) * 32 + x]); });
  return o;
}

std::vector<uint8_t> WriteCursor(const std::vector<std::string>& px, int hotX, int hotY) {
  if (px.size() != 32) throw std::runtime_error("cursor must be 32 rows");
  for (const auto& row : px)
    if (row.size() != 32) throw std::runtime_error("cursor rows must be 32 wide");
  // 40 header + 8 for two palette entries + 32 rows of 4 bytes for the colour bits and again for
  // the mask = 304.
  const uint32_t imageBytes = 40 + 8 + 32 * 4 * 2;
  std::vector<uint8_t> o;
  // Colour count 2. The hotspot goes in the fields an icon uses for planes and bit count.
  PutIconDir(o, 2, 2, unsigned(hotX), unsigned(hotY), imageBytes);
  PutInfoHeader(o, 32, 64, 1, 32 * 4 * 2);
  Put32(o, 0x00000000);  // entry 0 black
  Put32(o, 0x00FFFFFF);  // entry 1 white
  // Only '.' sets a colour bit and so selects entry 1, white; 'X' and ' ' give entry 0.
  PutRows1(o, 32, [&](int x, int y) { return px[size_t(y)][size_t(x)] == '.'; });
  // Only ' ' sets the mask bit, making those pixels transparent.
  PutRows1(o, 32, [&](int x, int y) { return px[size_t(y)][size_t(x)] == ' '; });
  return o;
}

Rgba DecodePicture(const std::vector<uint8_t>& b) {
  // Picks the decoder by signature; only "GIF89a" is matched. For BM files the pixel offset comes
  // from byte 10 and the info header starts at 14.
  if (b.size() >= 6 && std::memcmp(b.data(), "GIF89a", 6) == 0) return DecodeGif(b);
  if (b.size() >= 54 && b[0] == 'B' && b[1] == 'M') return DecodeDib(b, 14, Get32(b, 10), false);
  // Reserved 0 and type 1 or 2 mark an icon or cursor. Byte 18 holds the first entry's image
  // offset, which leads to its info header. The colour rows follow a palette of 4 << bpp bytes:
  // 1024 for 8-bit, 8 for 1-bit.
  if (b.size() >= 22 && Get16(b, 0) == 0 && (Get16(b, 2) == 1 || Get16(b, 2) == 2)) {
    const size_t info = Get32(b, 18);
    const int bpp = int(Get16(b, info + 14));
    return DecodeDib(b, info, info + 40 + (size_t(4) << bpp), true);
  }
  throw std::runtime_error("unknown picture format");
}

}  // namespace art
