// Decodes picture files into pixels for the headless model's software painting: Windows
// bitmaps (uncompressed, 1, 4, 8, 24 or 32 bits per pixel) directly, GIFs (the first image)
// through giflib. Transparency is not applied: a transparent GIF index shows its palette
// colour, as the Win32 backend's conversion to 32-bit BGR does.
#pragma once

#include <memory>
#include <string>

#include "host/pixel_picture.h"

namespace toddle::host {

// nullptr when the file is missing, damaged, or of another kind (icons and cursors included).
std::shared_ptr<const PixelPicture> DecodePictureFile(const std::string& path, const std::string& name);

}  // namespace toddle::host
