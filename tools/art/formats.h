// Writers (and readers, for the contact sheet) of the picture file layouts the saver carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace art {

// 8-bit bottom-up Windows bitmap with a 256-entry palette and pixel data at offset 1078.
std::vector<uint8_t> WriteBmp8(const Indexed& image);

// GIF89a with a 256-entry global palette and one full-screen image. With
// graphicControl, one graphic control extension (no transparency, delay 0) precedes it.
std::vector<uint8_t> WriteGif(const Indexed& image, bool graphicControl);

// Icon file with one 32x32 8-bit image and its AND mask (set where transparent).
std::vector<uint8_t> WriteIcon(const Indexed& image, const std::vector<bool>& transparent);

// Cursor file with one 32x32 1-bit image. pixels: 'X' black, '.' white, ' ' transparent,
// 32 strings of 32 characters, top row first.
std::vector<uint8_t> WriteCursor(const std::vector<std::string>& pixels, int hotX, int hotY);

// Decoding for the contact sheet: any of the files above to straight RGBA (alpha 0
// where a mask makes the pixel transparent).
Rgba DecodePicture(const std::vector<uint8_t>& bytes);

}  // namespace art
