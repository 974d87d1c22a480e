// The saver's picture set: how each of the 23 files is drawn and encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct PictureFile {
  std::string name;            // file name, e.g. "walk1.bmp"
  std::vector<uint8_t> bytes;  // complete file contents
};

// The scales the frames, the title and the preview are rendered at: as designed, and twice
// the pixels for displays at 200 % (and, scaled down, at 125 to 175 %).
inline constexpr int kRenderScales[] = {1, 2};

// All picture files in a fixed order. Deterministic: the same build gives the same bytes.
std::vector<PictureFile> BuildPictures();

// The names BuildPictures() produces, in the same order.
std::vector<std::string> PictureNames();

}  // namespace art
