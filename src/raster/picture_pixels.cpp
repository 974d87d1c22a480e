// Bitmap and GIF decoding into PixelPicture, and picture sizes from file headers.
#include "raster/picture_pixels.h"

#ifdef TODDLE_GIFLIB
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/picture_header.h"

namespace toddle::raster {

using model::kMaxPictureSide;

namespace {

// The rows and colour table where the shared layout puts them; the layout has checked that
// they lie within the bytes.
std::shared_ptr<const PixelPicture> DecodeBitmap(FileBytes bytes, const std::string& name) {
  // The layout gives the size, bits per pixel, colour table, where the rows start, their stride
  // and their order; nullopt refuses the file before any pixel is read.
  const std::optional<model::BitmapLayout> layout = model::ParseBitmap(bytes.data, bytes.size);
  if (!layout) return nullptr;
  const int width = layout->width, height = layout->height, bits = layout->bitsPerPixel;

  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    for (std::size_t i = 0; i < layout->paletteEntries; ++i) {
      const unsigned char* q = bytes.data + layout->paletteOffset + 4 * i;  // blue, green, red, reserved
      palette.push_back(Bgra(q[2], q[1], q[0]));
    }
    // Padding the table to 2^bits entries lets any index a row can hold be looked up without a
    // check: a 4-bit file with 10 entries gets 16, and indices 10 to 15 read the padding.
    palette.resize(std::size_t{1} << bits, Bgra(0, 0, 0));  // an index past the table shows black
  }

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up unless the layout says otherwise: in a 100-row bottom-up file,
    // output row 0 reads stored row 99.
    const std::size_t stored = static_cast<std::size_t>(layout->topDown ? y : height - 1 - y);
    const unsigned char* row = bytes.data + layout->bitsOffset + layout->stride * stored;
    std::uint32_t* out = &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    for (int x = 0; x < width; ++x) {
      switch (bits) {
        // The leftmost pixel is the most significant bit: x = 10 reads byte 1, shifted right by 5.
        case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        // Even x takes the high nibble, odd x the low one.
        case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette[row[x]]; break;
        case 24: out[x] = Bgra(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        // The default case is 32 bits: B, G, R and a fourth byte that is ignored, since Bgra
        // always sets alpha to 255.
        default: out[x] = Bgra(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
  return std::make_shared<PixelPicture>(name, width, height, std::move(pixels));
}

#ifdef TODDLE_GIFLIB
// giflib reads through this callback from the bytes already in memory.
struct GifSource {
  FileBytes bytes;
  std::size_t at = 0;
};

// Hands giflib up to `count` bytes from the current offset and returns how many were copied, fewer
// at the end of the bytes; a negative count copies none.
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
  // `source` is local and is passed as user data, so `gif` must be closed before this function
  // returns, as it is below.
  GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
  if (!gif) return nullptr;
  std::shared_ptr<const PixelPicture> result;
  // All images are read but only the first is used; the screen size is bounded before the screen
  // is allocated.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0 &&
      gif->SWidth <= kMaxPictureSide && gif->SHeight <= kMaxPictureSide) {
    const SavedImage& image = gif->SavedImages[0];
    // The image's own colour table wins over the screen's global one.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    auto colour = [&](int index) {
      // Indices outside the table, or no table at all, give black.
      if (!map || index < 0 || index >= map->ColorCount) return Bgra(0, 0, 0);
      const GifColorType& c = map->Colors[index];
      return Bgra(c.Red, c.Green, c.Blue);
    };
    // The logical screen in its background colour, the first image at its place on it.
    const int width = gif->SWidth, height = gif->SHeight;
    // The whole screen starts in the background colour, so a first image smaller than the screen
    // is framed by it.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      gif->SColorMap ? colour(gif->SBackGroundColor) : Bgra(0, 0, 0));
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      const int sy = d.Top + y;
      // Rows and columns of the image that fall outside the screen are skipped, not wrapped.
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
  // Reached on success and failure alike, so the handle is always released.
  DGifCloseFile(gif, &error);
  return result;
}
#else
std::shared_ptr<const PixelPicture> DecodeGif(FileBytes f, const std::string& name) { return DecodeGifWithStb(f, name); }
#endif

bool IsBitmap(FileBytes f) { return f.size >= 2 && f.data[0] == 'B' && f.data[1] == 'M'; }
// Only the three signature bytes are checked, not the version that follows.
bool IsGif(FileBytes f) { return f.size >= 6 && f.data[0] == 'G' && f.data[1] == 'I' && f.data[2] == 'F'; }
// An icon or cursor directory: reserved 0, type 1 (icon) or 2 (cursor).
bool IsIconOrCursor(FileBytes f) {
  // 22 bytes is the 6-byte directory header plus the first 16-byte entry, whose bytes 6 and 7 give
  // the size.
  return f.size >= 22 && f.data[0] == 0 && f.data[1] == 0 && (f.data[2] == 1 || f.data[2] == 2) && f.data[3] == 0;
}

}  // namespace

// Icons and cursors pass neither check and give nullptr, though PictureSize measures them.
std::shared_ptr<const PixelPicture> DecodePicture(FileBytes file, const std::string& name) {
  if (!file.data) return nullptr;
  if (IsBitmap(file)) return DecodeBitmap(file, name);
  if (IsGif(file)) return DecodeGif(file, name);
  return nullptr;
}

bool PictureSize(FileBytes f, int& width, int& height) {
  if (!f.data) return false;
  if (IsBitmap(f) || IsGif(f)) return model::PictureSizeFromHeader(f.data, f.size, width, height);
  if (IsIconOrCursor(f)) {
    // The first image's entry: a width or height byte of 0 means 256.
    width = f.data[6] ? f.data[6] : 256;
    height = f.data[7] ? f.data[7] : 256;
    return true;
  }
  return false;
}

}  // namespace toddle::raster
