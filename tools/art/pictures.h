// The saver's picture set: how each of the 23 files is drawn and encoded.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/picture_header.h"

namespace art {

struct PictureFile {
  std::string name;            // file name, e.g. "walk1.bmp"
  std::vector<uint8_t> bytes;  // complete file contents
};

// The scales the frames, the title and the preview are rendered at, and their files' names:
// the program's own rule.
using toddle::model::kRenderScales;
using toddle::model::RenderName;

// All picture files in a fixed order. Deterministic: the same build gives the same bytes.
std::vector<PictureFile> BuildPictures();

// The names BuildPictures() produces, in the same order.
std::vector<std::string> PictureNames();

// The application icon's figure, as toddle.ico draws it, in a square of `size` units (bold
// strokes for the small sizes); and its pixels at `size` x `size`, as toddle.ico's at 32.
void DrawAppIcon(cairo_t* cr, double size, bool bold);
struct Rgba;
Rgba AppIconPixels(int size);

}  // namespace art
