// Bitmap and GIF decoding into PixelPicture, and picture sizes from file headers.
#include "host/pixels/picture_pixels.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace toddle::host {
namespace {

// Reads little-endian values. The top byte of the 32-bit read is widened to unsigned first, so
// shifting it by 24 never lands in the sign bit of an int.
std::uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr int kMaxSide = 16384;  // more than any picture of the program; keeps sizes sane

std::shared_ptr<const PixelPicture> DecodeBitmap(FileBytes bytes, const std::string& name) {
  const unsigned char* f = bytes.data;
  const std::size_t size = bytes.size;
  // 54 bytes is the 14-byte file header plus the 40-byte smallest info header accepted below. The
  // info header's own size must also fit inside the file.
  if (size < 54) return nullptr;
  const std::uint32_t dataOffset = U32(&f[10]), headerSize = U32(&f[14]);
  if (headerSize < 40 || 14u + headerSize > size) return nullptr;
  const auto width = static_cast<std::int32_t>(U32(&f[18]));
  const auto rawHeight = static_cast<std::int32_t>(U32(&f[22]));
  const std::uint32_t bits = U16(&f[28]), compression = U32(&f[30]);
  // The palette count from the header. Zero, or more entries than the bit depth can index, is
  // replaced by the full table size further down.
  std::uint32_t colours = U32(&f[46]);
  // A negative height marks rows stored top first. A positive one marks the usual bottom-up order.
  const bool topDown = rawHeight < 0;
  const std::int32_t height = topDown ? -rawHeight : rawHeight;
  // Capping each side keeps width times height, and the stride products below, within size_t.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (compression != 0) return nullptr;  // BI_RGB only
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;

  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    // Example: an 8-bit file whose header says 0 colours gets 256 entries, read as 1024 bytes
    // starting right after the info header.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    const std::size_t at = 14u + headerSize;
    if (at + 4u * colours > size) return nullptr;
    for (std::uint32_t i = 0; i < colours; ++i) {
      const unsigned char* q = &f[at + 4u * i];  // blue, green, red, reserved
      palette.push_back(Bgra(q[2], q[1], q[0]));
    }
    // Padding the table to 2^bits entries means every index the pixel loop can form, up to 255 at
    // 8 bits, stays inside the vector.
    palette.resize(1u << bits, Bgra(0, 0, 0));  // an index past the table shows black
  }

  // Each row is padded to a multiple of four bytes. Example: width 10 at 24 bits gives (240 + 31)
  // / 32 = 8 words, so 32 bytes. At 1 bit it gives (10 + 31) / 32 = 1 word, so 4 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  // The data offset is checked first, so the subtraction cannot wrap. Comparing against the
  // remaining bytes keeps the sum from overflowing.
  if (dataOffset > size || stride * static_cast<std::size_t>(height) > size - dataOffset) return nullptr;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    // Bottom-up files keep the picture's top row last. Output row 0 then reads file row height -
    // 1.
    const unsigned char* row = &f[dataOffset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y)];
    std::uint32_t* out = &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    for (std::int32_t x = 0; x < width; ++x) {
      switch (bits) {
        // The most significant bit is the leftmost pixel. Example: x = 9 reads bit 6 of byte 1.
        case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        // An even x takes the high nibble and an odd x the low one. Example: x = 3 reads the low
        // nibble of byte 1.
        case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette[row[x]]; break;
        case 24: out[x] = Bgra(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        // 32-bit pixels are blue, green, red and a fourth byte that is ignored.
        default: out[x] = Bgra(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
  return std::make_shared<PixelPicture>(name, width, height, std::move(pixels));
}

// giflib reads through this callback from the bytes already in memory.
struct GifSource {
  FileBytes bytes;
  std::size_t at = 0;
};

// Copies at most what is left of the bytes and returns the count copied. A negative request copies
// nothing, and a short count at the end tells giflib the data ran out.
int ReadGifBytes(GifFileType* gif, GifByteType* to, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t left = source->bytes.size - source->at;
  const std::size_t n = count < 0 ? 0 : std::min(left, static_cast<std::size_t>(count));
  std::copy_n(source->bytes.data + source->at, n, to);
  source->at += n;
  return static_cast<int>(n);
}

std::shared_ptr<const PixelPicture> DecodeGif(FileBytes f, const std::string& name) {
  GifSource source{f};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
  if (!gif) return nullptr;
  std::shared_ptr<const PixelPicture> result;
  // DGifSlurp reads every image, but only the first one is used. The logical screen is bounded
  // like a bitmap's sides.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0 &&
      gif->SWidth <= kMaxSide && gif->SHeight <= kMaxSide) {
    const SavedImage& image = gif->SavedImages[0];
    // The image's own colour table takes precedence over the global one.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    auto colour = [&](int index) {
      // With no table, or an index past its end, the pixel shows black rather than reading outside
      // the table.
      if (!map || index < 0 || index >= map->ColorCount) return Bgra(0, 0, 0);
      const GifColorType& c = map->Colors[index];
      return Bgra(c.Red, c.Green, c.Blue);
    };
    // The logical screen in its background colour, the first image at its place on it.
    const int width = gif->SWidth, height = gif->SHeight;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      gif->SColorMap ? colour(gif->SBackGroundColor) : Bgra(0, 0, 0));
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      const int sy = d.Top + y;
      // Image rows and columns that fall outside the logical screen are dropped.
      if (sy < 0 || sy >= height) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        if (sx < 0 || sx >= width) continue;
        pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)] =
            colour(image.RasterBits[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width) +
                                    static_cast<std::size_t>(x)]);
      }
    }
    result = std::make_shared<PixelPicture>(name, width, height, std::move(pixels));
  }
  // The handle is closed on both paths. `result` already owns its own copy of the pixels.
  DGifCloseFile(gif, &error);
  return result;
}

bool IsBitmap(FileBytes f) { return f.size >= 2 && f.data[0] == 'B' && f.data[1] == 'M'; }
bool IsGif(FileBytes f) { return f.size >= 6 && f.data[0] == 'G' && f.data[1] == 'I' && f.data[2] == 'F'; }
// An icon or cursor directory: reserved 0, type 1 (icon) or 2 (cursor).
bool IsIconOrCursor(FileBytes f) {
  // 22 bytes cover the 6-byte directory and the 16-byte first entry, whose width and height bytes
  // are read at offsets 6 and 7.
  return f.size >= 22 && f.data[0] == 0 && f.data[1] == 0 && (f.data[2] == 1 || f.data[2] == 2) && f.data[3] == 0;
}

}  // namespace

// Icons and cursors pass no test here and give nullptr. They get their size from PictureSize
// alone.
std::shared_ptr<const PixelPicture> DecodePicture(FileBytes file, const std::string& name) {
  if (!file.data) return nullptr;
  if (IsBitmap(file)) return DecodeBitmap(file, name);
  if (IsGif(file)) return DecodeGif(file, name);
  return nullptr;
}

std::shared_ptr<const PixelPicture> DecodePictureFile(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The whole file is read into memory, and the decoders work on that buffer.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePicture({bytes.data(), bytes.size()}, name);
}

bool PictureSize(FileBytes f, int& width, int& height) {
  if (!f.data) return false;
  // The height field ends at byte 26, so a shorter bitmap gives no size.
  if (IsBitmap(f) && f.size >= 26) {
    width = static_cast<std::int32_t>(U32(f.data + 18));
    // A top-down bitmap stores a negative height; its magnitude is the pixel height.
    height = std::abs(static_cast<std::int32_t>(U32(f.data + 22)));
    return width > 0 && height > 0;
  }
  if (IsGif(f) && f.size >= 10) {
    width = static_cast<int>(U16(f.data + 6));
    height = static_cast<int>(U16(f.data + 8));
    return width > 0 && height > 0;
  }
  if (IsIconOrCursor(f)) {
    // The first image's entry: a width or height byte of 0 means 256.
    width = f.data[6] ? f.data[6] : 256;
    height = f.data[7] ? f.data[7] : 256;
    return true;
  }
  return false;
}

}  // namespace toddle::host
