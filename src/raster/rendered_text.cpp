// Labels drawn from their renders.
#include "raster/rendered_text.h"

#include <algorithm>

#include "model/form.h"
#include "raster/pictures.h"

namespace toddle::raster {

using model::Alignment;
using model::Element;
using model::Intersect;

using model::RectPx;

RenderedTextPainter::RenderedTextPainter(Source source) : source_(source) {}

std::shared_ptr<const ScalablePicture> RenderedTextPainter::BuiltIn(const std::string& file) {
  return std::dynamic_pointer_cast<const ScalablePicture>(BuiltInPicture(file));
}

const ScalablePicture* RenderedTextPainter::RenderOf(const Element& element) {
  const std::string file = LabelRenderName(element.Owner().Spec().name, element.Name());
  for (const Kept& kept : renders_) {
    if (kept.file == file) return kept.render.get();
  }
  renders_.push_back({file, source_ ? source_(file) : nullptr});
  return renders_.back().render.get();
}

void RenderedTextPainter::DrawText(const Element& element, const RectPx& box, const RectPx& clip, int dpi,
                                   SoftwareCanvas& canvas) {
  const RectPx area = Intersect(Intersect(model::TextArea(element, box), clip), canvas.Bounds());
  if (model::IsEmpty(area) || element.Text() != element.Spec().text) return;
  const ScalablePicture* render = RenderOf(element);
  const PixelPicture* pixels = render ? render->At(dpi) : nullptr;
  if (!pixels) return;
  // The render is the box at the scale it was made for; at another scale the box may come out
  // a pixel wider or narrower than the render, which then keeps to the side the text is
  // aligned to.
  const int w = pixels->WidthPx(), h = pixels->HeightPx();
  int left = box.left;
  switch (element.Spec().alignment) {
    case Alignment::Left: break;
    case Alignment::Center: left += (box.width - w) / 2; break;
    case Alignment::Right: left += box.width - w; break;
  }
  const RectPx drawn = Intersect(area, {left, box.top, w, h});
  if (IsEmpty(drawn)) return;
  CopyPixels(pixels->Row(drawn.top - box.top) + (drawn.left - left), static_cast<std::size_t>(w),
             canvas.WindowPixel(drawn.left, drawn.top), canvas.Stride(), drawn.width, drawn.height);
}

}  // namespace toddle::raster
