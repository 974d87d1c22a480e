// A live element of a loaded form: its properties as the handlers read and write them.
// Positions and sizes are twips relative to the container, held exactly as written.
#pragma once

#include <string>

#include "model/layout.h"
#include "model/picture.h"

namespace toddle::model {

class Form;

class Element {
 public:
  Element(Form& form, const ElementSpec& spec, int index);
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const ElementSpec& Spec() const { return spec_; }
  const std::string& Name() const { return spec_.name; }
  ElementKind Kind() const { return spec_.kind; }
  int Index() const { return index_; }
  Form& Owner() const { return form_; }

  float Left() const { return bounds_.left; }
  float Top() const { return bounds_.top; }
  float Width() const { return bounds_.width; }
  float Height() const { return bounds_.height; }
  const RectF& Bounds() const { return bounds_; }
  void SetLeft(float v);
  void SetTop(float v);
  void SetWidth(float v);
  void SetHeight(float v);

  bool Visible() const { return visible_; }
  void SetVisible(bool v);

  // Off: the element takes its picture's pixel size whenever a picture is assigned and when
  // Stretch is switched off (Left and Top stay). On: the picture is scaled to the element.
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);

  const PicturePtr& Picture() const { return picture_; }
  void SetPicture(PicturePtr picture);

  // Text of a text element, Caption of a label, button or frame.
  const std::string& Text() const { return text_; }
  void SetText(std::string text);

  // The pointer picture while the mouse is over the element, loaded with the form.
  const PicturePtr& MouseIcon() const { return mouseIcon_; }

  // The rectangle on the form's client area, in twips (containers' offsets added).
  RectF FormBounds() const;
  bool EffectivelyVisible() const;  // itself and every container visible

 private:
  void Changed(const RectF& before, bool wasVisible);
  void TakePictureSize();

  Form& form_;
  const ElementSpec& spec_;
  int index_;
  RectF bounds_;
  bool visible_;
  bool stretch_;
  PicturePtr picture_;
  PicturePtr mouseIcon_;
  std::string text_;

  friend class Form;
};

}  // namespace toddle::model
