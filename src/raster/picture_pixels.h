// Decodes picture files into pixels for the software painters (the X11 backend, and the
// headless model when asked): Windows bitmaps (uncompressed, 1, 4, 8, 24 or 32 bits per pixel)
// directly, GIFs (the first image) through giflib, or stb_image where the build has no giflib
// (the browser's), from bytes in memory or from a file.
// Transparency is not applied: a transparent GIF index shows its palette colour, as the Win32
// backend's conversion to 32-bit BGR does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "raster/pixel_picture.h"

namespace toddle::raster {

// A picture file's bytes, held elsewhere.
struct FileBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// nullptr when the bytes are damaged or of another kind (icons and cursors included).
std::shared_ptr<const PixelPicture> DecodePicture(FileBytes file, const std::string& name);

// A GIF decoded with stb_image: what the browser build draws, the same pixels as giflib's.
std::shared_ptr<const PixelPicture> DecodeGifWithStb(FileBytes file, const std::string& name);

// A picture file's pixel size from its header (bitmap, GIF, icon, cursor); false when the
// bytes are none of these.
bool PictureSize(FileBytes file, int& width, int& height);

}  // namespace toddle::raster
