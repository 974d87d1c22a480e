// The software painter: a form's background and the elements it draws itself (model/drawing.h),
// by the Win32 paint routine's rules, painted into a canvas of 32-bit pixels and clipped to a
// dirty rectangle; and the fills and copies of rectangles of such pixels that the presenters
// share. Text comes from a TextPainter (raster/rendered_text.h).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/form.h"
#include "model/geometry.h"

namespace toddle::raster {

// Rectangles of a buffer of 32-bit pixels whose rows lie `stride` pixels apart, `r` in the
// buffer's own pixels (column 0 of row 0 at `pixels`): one fill or one copy a row.
void FillPixels(std::uint32_t* pixels, std::size_t stride, const model::RectPx& r, std::uint32_t color);
// Copies `width` x `height` pixels from the rows at `from` to the rows at `to` (the corners).
void CopyPixels(const std::uint32_t* from, std::size_t fromStride, std::uint32_t* to, std::size_t toStride, int width,
                int height);
// Copies `r` of one buffer to the same place in another of the same stride.
void CopyPixels(const std::uint32_t* from, std::uint32_t* to, std::size_t stride, const model::RectPx& r);

// The pixels of a part of a window: Bounds() in window pixels. At, Row and Pixels index the
// canvas's own pixels from its top-left corner; WindowPixel takes window pixels.
class SoftwareCanvas {
 public:
  // A canvas of its own pixels, whose pixel (0, 0) is window pixel (0, 0).
  SoftwareCanvas(int width, int height, std::uint32_t fill = 0);
  // A canvas of its own pixels for `area` of the window only.
  explicit SoftwareCanvas(const model::RectPx& area, std::uint32_t fill = 0);
  // A canvas on pixels held elsewhere (a buffer the display reads), `stride` pixels a row;
  // they must outlive it. The second holds `area` of the window, in rows of its width.
  SoftwareCanvas(std::uint32_t* pixels, int width, int height, int stride);
  SoftwareCanvas(std::uint32_t* pixels, const model::RectPx& area);
  // A copy of a canvas of its own pixels has its own; one on pixels held elsewhere shows the
  // same pixels.
  SoftwareCanvas(const SoftwareCanvas& other) { *this = other; }
  SoftwareCanvas& operator=(const SoftwareCanvas& other);
  SoftwareCanvas(SoftwareCanvas&& other) noexcept { *this = std::move(other); }
  SoftwareCanvas& operator=(SoftwareCanvas&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  model::RectPx Bounds() const { return {left_, top_, width_, height_}; }
  std::uint32_t At(int x, int y) const { return data_[Index(x, y)]; }
  std::uint32_t* Row(int y) { return data_ + Index(0, y); }
  const std::uint32_t* Row(int y) const { return data_ + Index(0, y); }
  // A canvas of its own pixels: all of them, rows one after another.
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  void Fill(std::uint32_t color);
  // Fills `area` (window pixels, inside Bounds()) with `color`.
  void Fill(const model::RectPx& area, std::uint32_t color);
  // Copies `area` (window pixels, inside both canvases' bounds) from `from`.
  void CopyFrom(const SoftwareCanvas& from, const model::RectPx& area);
  // Pixels from one row to the next.
  std::size_t Stride() const { return static_cast<std::size_t>(stride_); }
  // Window pixel (x, y), which lies in Bounds().
  std::uint32_t* WindowPixel(int x, int y) { return data_ + Index(x - left_, y - top_); }
  // Becomes a canvas of its own pixels for `area` of the window, keeping the memory it has
  // when that is enough; the pixels are then whatever they were until painted. Capacity()
  // is how many pixels its memory holds.
  void Reshape(const model::RectPx& area);
  std::size_t Capacity() const { return pixels_.capacity(); }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x);
  }
  bool Owning() const { return data_ == pixels_.data() && !pixels_.empty(); }
  // The other canvas's place in the window, size and stride; not its pixels.
  void TakePlace(const SoftwareCanvas& other);
  int left_ = 0, top_ = 0;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::uint32_t* data_ = nullptr;
};

// An element's box on the form in pixels, as it is drawn.
inline model::RectPx PixelBox(const model::Element& element, const model::ScreenMetrics& screen) {
  return model::PixelBox(element.FormBounds(), screen);
}

// Draws the text of a label or form-drawn text element, after its background and border.
class TextPainter {
 public:
  virtual ~TextPainter() = default;
  // `box` is the element's box in window pixels at the display's `dpi` (96: the designed
  // scale); the text goes in its text area (model/drawing.h: TextArea), and no pixel outside
  // `clip` may change.
  virtual void DrawText(const model::Element& element, const model::RectPx& box, const model::RectPx& clip, int dpi,
                        SoftwareCanvas& canvas) = 0;
};

class PixelPicture;

// `picture` scaled to the whole of `box` (window pixels), painted where the box meets `clip`
// (inside the canvas's bounds): each pixel takes the picture's pixel under its centre, so the
// edges stay hard and no colour appears that the picture does not have.
void DrawStretched(const PixelPicture& picture, const model::RectPx& box, const model::RectPx& clip, SoftwareCanvas& canvas);

// The metrics of a display at `dpi` that shows a form laid out for `screen`: the same size in
// twips, each display pixel a dpi/96th of the model's (96: `screen` itself).
model::ScreenMetrics DisplayMetrics(const model::ScreenMetrics& screen, int dpi);

// Paints `area` of the form (client pixels, clipped to the canvas's bounds); nothing outside it
// changes. Text is drawn by `text` when one is given. `screen` holds the display's pixels
// (boxes, text size: DisplayMetrics), `dpi` picks the pictures' pixels: pictures that draw at
// any scale are drawn at `dpi`'s, others at their own.
void PaintForm(const model::Form& form, const model::ScreenMetrics& screen, const model::RectPx& area, SoftwareCanvas& canvas,
               TextPainter* text = nullptr, int dpi = 96);

}  // namespace toddle::raster
