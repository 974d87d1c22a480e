// The software window: dirty rectangles painted through the presenter.
#include "backends/software/software_window.h"

#include <algorithm>

#include "model/drawing.h"
#include "model/form.h"
#include "raster/pixel_picture.h"
#include "backends/software/presenter.h"
#include "backends/software/software_platform.h"
#include "raster/software_canvas.h"

namespace toddle::software {

using model::DrawnByForm;
using model::Element;
using model::Form;
using model::Intersect;
using model::IsEmpty;
using model::RectF;
using model::RectPx;
using model::ScreenMetrics;
using raster::Bgra;

namespace {

// Where the form draws more than its background within `area`: the boxes of the showing
// elements it draws (a picture element only when it has a picture), merged where they meet.
std::vector<RectPx> DrawnParts(const Form& form, const ScreenMetrics& screen, const RectPx& area) {
  DirtyRegion parts;
  for (std::size_t i = 0; i < form.ElementCount(); ++i) {
    const Element& e = form.At(static_cast<int>(i));
    if (!DrawnByForm(e) || !e.EffectivelyVisible()) continue;
    if (e.Kind() == model::ElementKind::Picture && !e.Picture()) continue;
    parts.Add(Intersect(raster::PixelBox(e, screen), area));
  }
  return parts.Rects();
}

// The box that holds everything the form draws in `window`.
RectPx ContentBox(const Form& form, const ScreenMetrics& screen, const RectPx& window) {
  RectPx box{};
  for (const RectPx& part : DrawnParts(form, screen, window)) box = IsEmpty(box) ? part : model::Union(box, part);
  return box;
}

}  // namespace

SoftwareWindow::SoftwareWindow(SoftwarePlatform& platform, Form& form) : platform_(platform), form_(form) {
  platform_.Timers().Start(form_, platform_.NowMs());
  InvalidateAll();
}

SoftwareWindow::~SoftwareWindow() {
  platform_.Timers().Stop(form_);
  platform_.WindowGone(*this);
}

std::intptr_t SoftwareWindow::Id() const { return platform_.WindowId(); }

void SoftwareWindow::Show() { platform_.ShowWindow(); }

void SoftwareWindow::ElementChanged(Element& element, const RectF& before, bool wasShowing) {
  if (!DrawnByForm(element)) return;
  const ScreenMetrics screen = platform_.PaintMetrics();
  model::ForEachDirtyBox(element, before, wasShowing, [&](const RectF& box) { dirty_.Add(model::PixelBox(box, screen)); });
}

void SoftwareWindow::CloseApplication() { platform_.CloseAfterEvent(); }

void SoftwareWindow::InvalidateAll() {
  dirty_.Clear();
  dirty_.Add(platform_.WindowBox());
}

// Each dirty rectangle: the parts where elements lie are painted, in bands of at most
// kMaxCanvasPixels; the rest is the form's background, which the presenter fills. A presenter
// that keeps only the box of what is not background hears that box first, and may ask for
// more of the window to be painted. When the presenter cannot take an update now, the
// rectangles stay dirty for the next one.
void SoftwareWindow::Paint(Presenter& presenter, raster::TextPainter* text) {
  if (dirty_.Empty() || !presenter.BeginUpdate()) return;
  const ScreenMetrics screen = platform_.PaintMetrics();
  const RectPx window = platform_.WindowBox();
  const model::Rgb back = form_.Spec().backColor;
  const RectPx afresh = presenter.AreaToPaintWhole(ContentBox(form_, screen, window), Bgra(back.r, back.g, back.b));
  if (!IsEmpty(afresh)) dirty_.Add(afresh);
  std::vector<RectPx> painted;
  for (const RectPx& r : dirty_.Rects()) {
    const RectPx area = Intersect(r, window);
    if (IsEmpty(area)) continue;
    const std::vector<RectPx> parts = DrawnParts(form_, screen, area);
    for (const RectPx& part : parts) {
      const int rows = static_cast<int>(std::max(1L, kMaxCanvasPixels / part.width));
      for (int top = part.top; top < part.top + part.height; top += rows) {
        const RectPx band{part.left, top, part.width, std::min(rows, part.top + part.height - top)};
        raster::PaintForm(form_, screen, band, presenter.BeginPart(band), text, platform_.DisplayDpi());
        presenter.EndPart();
      }
    }
    for (const RectPx& plain : Subtract(area, parts)) presenter.Fill(plain, Bgra(back.r, back.g, back.b));
    painted.push_back(area);
  }
  dirty_.Clear();
  if (!painted.empty()) presenter.Submit(painted);
}

}  // namespace toddle::software
