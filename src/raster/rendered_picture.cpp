// Pictures at the display's scale.
#include "raster/rendered_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/display_scale.h"
#include "raster/software_canvas.h"

// stb_image_resize (Debian's libstb-dev) scales the pictures on every software backend: the
// same header builds wherever they run, the browser included. Its code is compiled here,
// private to this file; a resize makes its one allocation with malloc.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace toddle::raster {
namespace {

int ScaledSide(int side, int dpi) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * dpi / model::kDesignDpi)));
}

}  // namespace

std::shared_ptr<RenderedPicture> RenderedPicture::Make(const std::string& name, PictureBytes design,
                                                       PictureBytes render2x) {
  int w = 0, h = 0;
  if (!PictureSize(design.Get(), w, h) || w <= 0 || h <= 0) return nullptr;
  int w2 = 0, h2 = 0;
  if (!PictureSize(render2x.Get(), w2, h2) || w2 != 2 * w || h2 != 2 * h) render2x = PictureBytes();
  return std::shared_ptr<RenderedPicture>(new RenderedPicture(name, w, h, std::move(design), std::move(render2x)));
}

int RenderedPicture::SourceScaleFor(int dpi) const {
  if (!render2x_.Get().data) return 1;
  return model::RenderScaleFor(dpi, {1, 2});
}

const PixelPicture* RenderedPicture::At(int dpi) const {
  if (dpi <= 0) dpi = model::kDesignDpi;
  if (dpi == keptDpi_) return kept_.get();
  // What was kept for the last scale goes first: only one scale's pixels are held.
  kept_.reset();
  keptDpi_ = dpi;
  const int scale = SourceScaleFor(dpi);
  const int width = ScaledSide(WidthPx(), dpi), height = ScaledSide(HeightPx(), dpi);
  std::shared_ptr<const PixelPicture> source = DecodePicture(scale == 2 ? render2x_.Get() : design_.Get(), Name());
  if (scale == 2 && !source) source = DecodePicture(design_.Get(), Name());  // a damaged render
  if (!source || (source->WidthPx() == width && source->HeightPx() == height)) {
    kept_ = std::move(source);
  } else {
    kept_ = ResizePicture(*source, width, height);
  }
  return kept_.get();
}

std::shared_ptr<const PixelPicture> ResizePicture(const PixelPicture& source, int width, int height) {
  const int sw = source.WidthPx(), sh = source.HeightPx();
  if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return nullptr;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (width > sw || height > sh) {
    // Grown as a stretched picture is drawn: hard edges, no colour the source does not have.
    SoftwareCanvas canvas(pixels.data(), width, height, width);
    DrawStretched(source, {0, 0, width, height}, {0, 0, width, height}, canvas);
  } else {
    // Shrunk with stb_image_resize's Mitchell filter on the encoded values (as the Win32
    // backend's halftone does), the edge pixels repeated outward so that the border is not
    // blended with nothing. The pixels are opaque 0xAARRGGBB words: four channels of bytes
    // whose alpha is 255 throughout, so it is filtered as a plain channel and stays 255.
    const auto* in = reinterpret_cast<const unsigned char*>(source.Pixels().data());
    auto* out = reinterpret_cast<unsigned char*>(pixels.data());
    if (!stbir_resize_uint8_generic(in, sw, sh, sw * 4, out, width, height, width * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                    STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr)) {
      return nullptr;
    }
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;
  }
  return std::make_shared<PixelPicture>(source.Name(), width, height, std::move(pixels));
}

}  // namespace toddle::raster
