// A picture from a file's bytes, as the software backends load them: decoded into pixels when
// it is a bitmap or a GIF, else (icons and cursors, which they do not draw) its size alone.
#pragma once

#include <string>

#include "host/picture.h"
#include "host/pixels/picture_pixels.h"

namespace toddle::host {

// nullptr when the bytes are no picture at all. `decode` off: the size alone, for a model
// that draws nothing.
PicturePtr PictureFromBytes(FileBytes bytes, const std::string& name, bool decode = true);

}  // namespace toddle::host
