// Palette reduction of rendered pictures with libimagequant.
#pragma once

#include "raster.h"

namespace art {

// Frames and GIF pictures: pixels with alpha 0 become entry 0 (the background colour
// 4,2,4); all other pixels are laid over the background colour and reduced to at most
// 255 further entries. No entry but 0 has the background colour and none is pure black;
// figure pixels that land on the background colour itself join entry 0.
Indexed QuantizeOnBackground(const Rgba& image);

// Icon: pixels with alpha below 128 are transparent and take entry 0, pure black as the
// icon format expects; the rest are reduced to at most 255 entries, none of them black.
Indexed QuantizeIcon(const Rgba& image, std::vector<bool>* transparent);

}  // namespace art
