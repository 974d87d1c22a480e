// Live element properties and the Stretch rule.
#include "model/element.h"

#include "model/form.h"
#include "model/platform.h"

namespace toddle::model {

// Each live field starts from the spec; spec_ is a reference into the form's stored layout, so the
// element must not outlive its form.
Element::Element(Form& form, const ElementSpec& spec, int index)
    : form_(form),
      spec_(spec),
      index_(index),
      bounds_(spec.bounds),
      visible_(spec.visible),
      stretch_(spec.stretch),
      text_(spec.text) {
  Platform& platform = CurrentPlatform();
  if (!spec.picture.empty()) {
    picture_ = platform.LoadPicture(spec.picture);
    // A stored picture with Stretch off sizes its element, as any assignment does.
    if (!stretch_) TakePictureSize();
  }
  if (!spec.mouseIcon.empty()) mouseIcon_ = platform.LoadPicture(spec.mouseIcon);
}

void Element::SetLeft(float v) {
  // The old rectangle on the form is taken before the change so the native window learns both
  // where the element was and where it is now.
  const RectF before = FormBounds();
  bounds_.left = v;
  Changed(before, EffectivelyVisible());
}

void Element::SetTop(float v) {
  const RectF before = FormBounds();
  bounds_.top = v;
  Changed(before, EffectivelyVisible());
}

void Element::SetWidth(float v) {
  const RectF before = FormBounds();
  bounds_.width = v;
  Changed(before, EffectivelyVisible());
}

void Element::SetHeight(float v) {
  const RectF before = FormBounds();
  bounds_.height = v;
  Changed(before, EffectivelyVisible());
}

void Element::SetVisible(bool v) {
  const RectF before = FormBounds();
  // Only this setter changes visibility, so only it captures the old value; the others pass the
  // current one as it is unchanged.
  const bool was = EffectivelyVisible();
  visible_ = v;
  Changed(before, was);
}

void Element::SetStretch(bool on) {
  const RectF before = FormBounds();
  stretch_ = on;
  if (!on) TakePictureSize();
  Changed(before, EffectivelyVisible());
}

void Element::SetPicture(PicturePtr picture) {
  const RectF before = FormBounds();
  picture_ = std::move(picture);
  if (!stretch_) TakePictureSize();
  Changed(before, EffectivelyVisible());
}

void Element::SetText(std::string text) {
  const RectF before = FormBounds();
  text_ = std::move(text);
  Changed(before, EffectivelyVisible());
}

// Walks up the frame chain until a container of -1, adding each frame's offset: left 100 in a
// frame at 300, itself in a frame at 50, gives 450.
RectF Element::FormBounds() const {
  RectF r = bounds_;
  for (int c = spec_.container; c >= 0;) {
    const Element& frame = form_.At(c);
    r.left += frame.bounds_.left;
    r.top += frame.bounds_.top;
    c = frame.spec_.container;
  }
  return r;
}

bool Element::EffectivelyVisible() const {
  if (!visible_) return false;
  for (int c = spec_.container; c >= 0; c = form_.At(c).spec_.container) {
    if (!form_.At(c).visible_) return false;
  }
  return true;
}

void Element::TakePictureSize() {
  // With no picture, the size stays as it is.
  if (!picture_) return;
  const ScreenMetrics s = CurrentPlatform().Screen();
  // Pixels times twips per pixel: 32 px at 15 twips per pixel gives 480 twips.
  bounds_.width = PixelsToTwips(picture_->WidthPx(), s.twipsPerPixelX);
  bounds_.height = PixelsToTwips(picture_->HeightPx(), s.twipsPerPixelY);
}

void Element::Changed(const RectF& before, bool wasVisible) {
  // The form forwards this to the native window and, outside any event, completes the update at
  // once.
  form_.ElementChanged(*this, before, wasVisible);
}

}  // namespace toddle::model
