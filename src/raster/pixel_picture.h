// A picture that carries its decoded pixels, for the backends that paint in software (the
// X11 backend, the next ones on the software window, the headless model when asked to
// decode) and the benchmarks. Pixels are 32-bit values
// 0xAARRGGBB, top row first, so in memory each is the bytes B, G, R, A.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/picture.h"

namespace toddle::raster {

class PixelPicture final : public model::Picture {
 public:
  // `pixels` holds width * height values, top row first.
  PixelPicture(std::string name, int widthPx, int heightPx, std::vector<std::uint32_t> pixels)
      : model::Picture(std::move(name), widthPx, heightPx), pixels_(std::move(pixels)) {
    // Never read past the end, whatever the decoder handed over.
    pixels_.resize(static_cast<std::size_t>(widthPx > 0 ? widthPx : 0) * static_cast<std::size_t>(heightPx > 0 ? heightPx : 0));
  }

  const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * WidthPx(); }
  std::uint32_t At(int x, int y) const { return Row(y)[x]; }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

 private:
  std::vector<std::uint32_t> pixels_;
};

// A picture that gives its pixels at any display scale (raster/rendered_picture.h): the
// painters draw what At gives 1:1, where a PixelPicture is drawn at its own pixels.
class ScalablePicture : public model::Picture {
 public:
  using model::Picture::Picture;
  // The pixels at `dpi` (96: the designed size); null when there are none. Valid until the
  // next call with another dpi.
  virtual const PixelPicture* At(int dpi) const = 0;
};

// Opaque colour from 8-bit components, in the pixel layout above.
constexpr std::uint32_t Bgra(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

}  // namespace toddle::raster
