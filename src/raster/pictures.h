// A picture from a file's bytes, as the software backends load them: a bitmap or a GIF draws
// at any display scale (raster/rendered_picture.h), from its render at twice the pixels
// where one is given; anything else (icons and cursors, which they do not draw) is its size
// alone.
#pragma once

#include <string>

#include "model/picture.h"
#include "raster/rendered_picture.h"

namespace toddle::raster {

// nullptr when the bytes are no picture at all. `decode` off: the size alone, for a model
// that draws nothing.
model::PicturePtr PictureFromBytes(PictureBytes bytes, const std::string& name, PictureBytes render2x = {},
                            bool decode = true);

// A picture file built into the program, with its render at twice the pixels where there is
// one; nullptr when there is no such file.
model::PicturePtr BuiltInPicture(const std::string& file);

}  // namespace toddle::raster
