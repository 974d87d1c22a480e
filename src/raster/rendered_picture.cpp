// Pictures at the display's scale.
#include "raster/rendered_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/display_scale.h"

namespace toddle::host {
namespace {

int ScaledSide(int side, int dpi) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * dpi / kDesignDpi)));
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
  return RenderScaleFor(dpi, {1, 2});
}

const PixelPicture* RenderedPicture::At(int dpi) const {
  if (dpi <= 0) dpi = kDesignDpi;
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
  // Cairo reads and writes rows of 32-bit pixels in the same 0xAARRGGBB layout; the pictures
  // are opaque, so they go as RGB24 and their alpha is set again afterwards.
  const int sstride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, sw);
  std::vector<unsigned char> in(static_cast<std::size_t>(sstride) * static_cast<std::size_t>(sh));
  for (int y = 0; y < sh; ++y) std::memcpy(&in[static_cast<std::size_t>(y) * sstride], source.Row(y), 4u * sw);
  cairo_surface_t* from = cairo_image_surface_create_for_data(in.data(), CAIRO_FORMAT_RGB24, sw, sh, sstride);
  cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::shared_ptr<const PixelPicture> result;
  if (cairo_surface_status(from) == CAIRO_STATUS_SUCCESS && cairo_surface_status(to) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(width) / sw, static_cast<double>(height) / sh);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    const bool grows = width > sw || height > sh;
    cairo_pattern_set_filter(pattern, grows ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // The edge pixels are repeated outward, so the border is not blended with nothing.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);
    const unsigned char* data = cairo_image_surface_get_data(to);
    const int stride = cairo_image_surface_get_stride(to);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
      for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = row[x] | 0xFF000000u;
    }
    result = std::make_shared<PixelPicture>(source.Name(), width, height, std::move(pixels));
  }
  cairo_surface_destroy(to);
  cairo_surface_destroy(from);
  return result;
}

}  // namespace toddle::host
