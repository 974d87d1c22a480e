// The native window of the form a software backend shows: the form's dirty rectangles (one
// region per event, unchanged boxes skipped), painted by the software painter and handed to
// the backend's presenter, and the form's timers in the platform's queue while it lives.
#pragma once

#include "model/native_window.h"
#include "backends/software/dirty_region.h"
#include "backends/software/presenter.h"

namespace toddle::model {
class Form;
}  // namespace toddle::model
namespace toddle::raster {
class TextPainter;
}  // namespace toddle::raster

namespace toddle::software {

class SoftwarePlatform;

class SoftwareWindow final : public model::NativeWindow {
 public:
  SoftwareWindow(SoftwarePlatform& platform, model::Form& form);
  ~SoftwareWindow() override;

  model::Form& Owner() const { return form_; }

  std::intptr_t Id() const override;
  void Show() override;
  void FormChanged() override {}  // the form covers the window, whatever its stored geometry
  void ElementChanged(model::Element& element, const model::RectF& before, bool wasShowing) override;
  void CloseApplication() override;

  // A part of the window to draw again (window pixels): exposed, or the whole after a resize.
  void Invalidate(const model::RectPx& r) { dirty_.Add(r); }
  void InvalidateAll();
  bool HasDirty() const { return !dirty_.Empty(); }
  // Paints the dirty rectangles and hands them to the presenter as one update: the parts
  // where elements lie through canvases of their size, the plain background as fills.
  void Paint(Presenter& presenter, raster::TextPainter* text);

  // The most pixels a canvas holds: a larger part is painted in bands of rows.
  static constexpr long kMaxCanvasPixels = Presenter::kMaxPartPixels;

 private:
  SoftwarePlatform& platform_;
  model::Form& form_;
  DirtyRegion dirty_;
};

}  // namespace toddle::software
