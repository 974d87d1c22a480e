// The picture files built into a native program (the Linux hack): their bytes, by file name,
// generated from src/program/saver/pictures at build time.
#pragma once

#include <string>
#include <vector>

#include "raster/picture_pixels.h"

namespace toddle::raster {

struct EmbeddedPicture {
  const char* name;  // the file name, e.g. "walk1.bmp"
  FileBytes bytes;
};

// Every built-in picture file, in a fixed order.
const std::vector<EmbeddedPicture>& EmbeddedPictures();

// The bytes of a built-in picture file; empty (no data) when there is none by that name.
FileBytes FindEmbeddedPicture(const std::string& name);

}  // namespace toddle::raster
