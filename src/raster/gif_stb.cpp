// GIF decoding with stb_image, for the builds that have no giflib (the browser's): the first
// image on the logical screen, as the giflib decoder gives it.
#include "raster/picture_pixels.h"

#include <cstdint>
#include <vector>

#include "model/picture_header.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace toddle::raster {

// stb_image leaves the screen around the first image, and a transparent index, clear
// (alpha 0); those pixels get the screen's background colour from the global table, black
// without one, as the giflib decoder fills the screen before it places the image.
std::shared_ptr<const PixelPicture> DecodeGifWithStb(FileBytes file, const std::string& name) {
  int width = 0, height = 0, channels = 0;
  // The screen's size from the header first: a hostile one is refused before any allocation.
  if (!file.data || file.size < 13 || file.size > 0x7fffffff ||
      !model::PictureSizeFromHeader(file.data, file.size, width, height) || width > model::kMaxPictureSide ||
      height > model::kMaxPictureSide) {
    return nullptr;
  }
  stbi_uc* rgba =
      stbi_load_from_memory(file.data, static_cast<int>(file.size), &width, &height, &channels, STBI_rgb_alpha);
  if (!rgba) return nullptr;
  std::shared_ptr<const PixelPicture> result;
  if (width > 0 && height > 0 && width <= model::kMaxPictureSide && height <= model::kMaxPictureSide) {
    std::uint32_t background = Bgra(0, 0, 0);
    const unsigned flags = file.data[10];
    const std::size_t index = file.data[11];
    const std::size_t entries = std::size_t{2} << (flags & 7);
    if ((flags & 0x80) && index < entries && 13 + 3 * (index + 1) <= file.size) {
      const unsigned char* c = file.data + 13 + 3 * index;
      background = Bgra(c[0], c[1], c[2]);
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const stbi_uc* p = rgba + 4 * i;
      pixels[i] = p[3] ? Bgra(p[0], p[1], p[2]) : background;
    }
    result = std::make_shared<PixelPicture>(name, width, height, std::move(pixels));
  }
  stbi_image_free(rgba);
  return result;
}

}  // namespace toddle::raster
