// The software window.
#include "host/software/software_window.h"

#include "host/drawing.h"
#include "host/form.h"
#include "host/software/presenter.h"
#include "host/software/software_platform.h"
#include "host/software_canvas.h"

namespace toddle::host {

SoftwareWindow::SoftwareWindow(SoftwarePlatform& platform, Form& form) : platform_(platform), form_(form) {
  // Timers start from the platform's current time at creation.
  platform_.Timers().Start(form_, platform_.NowMs());
  // The whole window is marked dirty, so the first Paint covers every pixel.
  InvalidateAll();
}

SoftwareWindow::~SoftwareWindow() {
  // Timers stop before the platform is told the window is gone, so no timer can fire for a form
  // without a window.
  platform_.Timers().Stop(form_);
  platform_.WindowGone(*this);
}

std::intptr_t SoftwareWindow::Id() const { return platform_.WindowId(); }

void SoftwareWindow::Show() { platform_.ShowWindow(); }

void SoftwareWindow::ElementChanged(Element& element, const RectF& before, bool wasShowing) {
  // Elements drawn by native controls need no repaint here.
  if (!DrawnByForm(element)) return;
  const ScreenMetrics screen = platform_.PaintMetrics();
  // Each box the change touched becomes pixels with the paint metrics. The region merges boxes
  // that overlap.
  ForEachDirtyBox(element, before, wasShowing, [&](const RectF& box) { dirty_.Add(PixelBox(box, screen)); });
}

void SoftwareWindow::CloseApplication() { platform_.CloseAfterEvent(); }

void SoftwareWindow::InvalidateAll() {
  dirty_.Clear();
  dirty_.Add(platform_.WindowBox());
}

void SoftwareWindow::Paint(Presenter& presenter, TextPainter* text) {
  if (dirty_.Empty()) return;
  const ScreenMetrics screen = platform_.PaintMetrics();
  const RectPx window = platform_.WindowBox();
  std::vector<RectPx> painted;
  // The region's rectangles do not meet, so each pixel is painted at most once per call.
  for (const RectPx& r : dirty_.Rects()) {
    // A dirty rectangle wholly outside the window box paints nothing and is skipped.
    const RectPx area = Intersect(r, window);
    if (IsEmpty(area)) continue;
    PaintForm(form_, screen, area, presenter.CanvasFor(area), text, platform_.DisplayDpi());
    painted.push_back(area);
  }
  // The region is cleared before presenting. When nothing overlapped the window, Present is not
  // called.
  dirty_.Clear();
  if (!painted.empty()) presenter.Present(painted);
}

}  // namespace toddle::host
