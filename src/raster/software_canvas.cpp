// The software painter: a form's boxes, pictures (at their own size or stretched, nearest
// pixel) and text drawn into a canvas, clipped to the part being painted.
#include "raster/software_canvas.h"

#include <algorithm>
#include <cstring>

#include "model/display_scale.h"
#include "model/drawing.h"
#include "raster/pixel_picture.h"

namespace toddle::raster {

using model::Element;
using model::Intersect;
using model::IsEmpty;
using model::RectPx;
using model::ScreenMetrics;
using model::kDesignDpi;

namespace {

std::uint32_t ToPixel(const model::Rgb& c) { return Bgra(c.r, c.g, c.b); }


// A picture at its own size with its top-left corner at the box's, clipped by `clip`.
void DrawAtOwnSize(const PixelPicture& picture, const RectPx& box, const RectPx& clip, SoftwareCanvas& canvas) {
  const RectPx drawn = Intersect(clip, {box.left, box.top, picture.WidthPx(), picture.HeightPx()});
  if (IsEmpty(drawn)) return;
  CopyPixels(picture.Row(drawn.top - box.top) + (drawn.left - box.left), static_cast<std::size_t>(picture.WidthPx()),
             canvas.WindowPixel(drawn.left, drawn.top), canvas.Stride(), drawn.width, drawn.height);
}

// The source pixel for destination pixel i of n, when `source` pixels are spread over `n`:
// the one under the destination pixel's centre.
int SourceIndex(int i, int n, int source) {
  // A box may be as wide as the pixel edge limit allows: 2 * i + 1 does not fit in an int.
  return static_cast<int>(((2LL * i + 1) * source) / (2LL * n));
}

// A label or disabled text element: its background, and a bordered one's single line.
void DrawTextBox(const Element& e, const RectPx& box, const RectPx& clip, std::uint32_t back, std::uint32_t fore,
                 SoftwareCanvas& canvas) {
  canvas.Fill(clip, back);
  if (!model::HasDrawnBorder(e)) return;
  const RectPx edges[] = {{box.left, box.top, box.width, 1},
                          {box.left, box.top + box.height - 1, box.width, 1},
                          {box.left, box.top, 1, box.height},
                          {box.left + box.width - 1, box.top, 1, box.height}};
  for (const RectPx& edge : edges) canvas.Fill(Intersect(edge, clip), fore);
}

// A picture's pixels as the display shows them: a picture that draws at any scale gives its
// pixels at the display's; one that carries pixels only is drawn at them.
const PixelPicture* PixelsAt(const model::Picture* picture, int dpi) {
  if (const auto* rendered = dynamic_cast<const ScalablePicture*>(picture)) return rendered->At(dpi);
  return dynamic_cast<const PixelPicture*>(picture);
}

}  // namespace

void FillPixels(std::uint32_t* pixels, std::size_t stride, const RectPx& r, std::uint32_t color) {
  if (IsEmpty(r)) return;
  for (int y = r.top; y < r.top + r.height; ++y) {
    std::fill_n(pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left), r.width, color);
  }
}

void CopyPixels(const std::uint32_t* from, std::size_t fromStride, std::uint32_t* to, std::size_t toStride, int width,
                int height) {
  if (width <= 0 || height <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * sizeof *from;
  for (int y = 0; y < height; ++y, from += fromStride, to += toStride) std::memcpy(to, from, bytes);
}

void CopyPixels(const std::uint32_t* from, std::uint32_t* to, std::size_t stride, const RectPx& r) {
  if (IsEmpty(r)) return;
  const std::size_t at = static_cast<std::size_t>(r.top) * stride + static_cast<std::size_t>(r.left);
  CopyPixels(from + at, stride, to + at, stride, r.width, r.height);
}

void DrawStretched(const PixelPicture& picture, const RectPx& box, const RectPx& clip, SoftwareCanvas& canvas) {
  const int pw = picture.WidthPx(), ph = picture.HeightPx();
  if (pw <= 0 || ph <= 0) return;
  std::vector<int> columns(static_cast<std::size_t>(clip.width));
  for (int x = 0; x < clip.width; ++x) {
    columns[static_cast<std::size_t>(x)] = SourceIndex(clip.left + x - box.left, box.width, pw);
  }
  for (int y = clip.top; y < clip.top + clip.height; ++y) {
    const std::uint32_t* from = picture.Row(SourceIndex(y - box.top, box.height, ph));
    std::uint32_t* to = canvas.WindowPixel(clip.left, y);
    for (int x = 0; x < clip.width; ++x) to[x] = from[columns[static_cast<std::size_t>(x)]];
  }
}

SoftwareCanvas::SoftwareCanvas(int width, int height, std::uint32_t fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      stride_(width_),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill),
      data_(pixels_.data()) {}

SoftwareCanvas::SoftwareCanvas(const RectPx& area, std::uint32_t fill) : SoftwareCanvas(area.width, area.height, fill) {
  left_ = area.left;
  top_ = area.top;
}

SoftwareCanvas::SoftwareCanvas(std::uint32_t* pixels, int width, int height, int stride)
    : width_(pixels ? std::max(0, width) : 0),
      height_(pixels ? std::max(0, height) : 0),
      stride_(std::max(width_, stride)),
      data_(pixels) {}

SoftwareCanvas::SoftwareCanvas(std::uint32_t* pixels, const RectPx& area)
    : SoftwareCanvas(pixels, area.width, area.height, area.width) {
  left_ = area.left;
  top_ = area.top;
}

void SoftwareCanvas::TakePlace(const SoftwareCanvas& other) {
  left_ = other.left_;
  top_ = other.top_;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
}

SoftwareCanvas& SoftwareCanvas::operator=(const SoftwareCanvas& other) {
  if (this == &other) return *this;
  const bool owning = other.Owning();
  TakePlace(other);
  pixels_ = other.pixels_;
  data_ = owning ? pixels_.data() : other.data_;
  return *this;
}

SoftwareCanvas& SoftwareCanvas::operator=(SoftwareCanvas&& other) noexcept {
  if (this == &other) return *this;
  const bool owning = other.Owning();
  TakePlace(other);
  data_ = other.data_;
  pixels_ = std::move(other.pixels_);
  if (owning) data_ = pixels_.data();  // a moved vector keeps its storage
  other.left_ = other.top_ = other.width_ = other.height_ = other.stride_ = 0;
  other.data_ = nullptr;
  other.pixels_.clear();
  return *this;
}

void SoftwareCanvas::Fill(std::uint32_t color) { FillPixels(data_, Stride(), {0, 0, width_, height_}, color); }

void SoftwareCanvas::Fill(const RectPx& area, std::uint32_t color) {
  FillPixels(data_, Stride(), {area.left - left_, area.top - top_, area.width, area.height}, color);
}

void SoftwareCanvas::CopyFrom(const SoftwareCanvas& from, const RectPx& area) {
  if (IsEmpty(area)) return;
  CopyPixels(from.data_ + from.Index(area.left - from.left_, area.top - from.top_), from.Stride(),
             WindowPixel(area.left, area.top), Stride(), area.width, area.height);
}

void SoftwareCanvas::Reshape(const RectPx& area) {
  left_ = area.left;
  top_ = area.top;
  width_ = stride_ = std::max(0, area.width);
  height_ = std::max(0, area.height);
  const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (size > pixels_.capacity()) {
    // New memory with room for a part half as large again, so that a part that grows a little
    // at every paint (the sprite coming close) does not take new memory every time.
    std::vector<std::uint32_t>().swap(pixels_);
    pixels_.reserve(size + size / 2);
  }
  pixels_.resize(size);
  data_ = pixels_.data();
}

ScreenMetrics DisplayMetrics(const ScreenMetrics& screen, int dpi) {
  if (dpi <= 0 || dpi == kDesignDpi) return screen;
  const float factor = static_cast<float>(kDesignDpi) / static_cast<float>(dpi);
  return {screen.width, screen.height, screen.twipsPerPixelX * factor, screen.twipsPerPixelY * factor};
}

void PaintForm(const model::Form& form, const ScreenMetrics& screen, const RectPx& area, SoftwareCanvas& canvas,
               TextPainter* text, int dpi) {
  const RectPx target = Intersect(area, canvas.Bounds());
  if (IsEmpty(target)) return;
  canvas.Fill(target, ToPixel(form.Spec().backColor));
  const model::SystemColors system;
  for (std::size_t i = 0; i < form.ElementCount(); ++i) {
    const Element& e = form.At(static_cast<int>(i));
    if (!model::DrawnByForm(e) || !e.EffectivelyVisible()) continue;
    const RectPx box = PixelBox(e, screen);
    const RectPx clip = Intersect(box, target);
    if (IsEmpty(clip)) continue;
    if (e.Kind() != model::ElementKind::Picture) {
      const std::uint32_t fore = ToPixel(model::ForeColorOf(e, system));
      DrawTextBox(e, box, clip, ToPixel(model::BackColorOf(e, form.Spec(), system)), fore, canvas);
      if (text && !e.Text().empty()) text->DrawText(e, box, clip, dpi, canvas);
      continue;
    }
    const PixelPicture* picture = PixelsAt(e.Picture().get(), dpi);
    if (!picture) continue;  // no picture (or none with pixels) draws nothing
    if (e.Stretch()) {
      DrawStretched(*picture, box, clip, canvas);
    } else {
      DrawAtOwnSize(*picture, box, clip, canvas);
    }
  }
}

}  // namespace toddle::raster
