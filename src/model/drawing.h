// Model rules for drawing a form, shared by every painter (the Win32 paint routine and the
// software painter): which elements the form draws itself, and the colours an element is
// drawn in when its layout names none.
#pragma once

#include <cmath>

#include "model/element.h"
#include "model/geometry.h"
#include "model/layout.h"

namespace toddle::model {

// The system's colours for elements that name none of their own. The Win32 backend reads the
// system's; the software painter uses the classic defaults below.
struct SystemColors {
  Rgb window{255, 255, 255};
  Rgb windowText{0, 0, 0};
  Rgb buttonFace{192, 192, 192};
  Rgb buttonText{0, 0, 0};
};

// Elements the form draws itself, in stored order: pictures, labels, and text elements that
// are disabled (one never takes the focus, so it needs no native control). Everything else a
// person can type in or press is a native control, and timers are never drawn.
inline bool DrawnByForm(const ElementSpec& e) {
  switch (e.kind) {
    case ElementKind::Picture:
    case ElementKind::Label: return true;
    case ElementKind::Text: return !e.enabled;
    default: return false;
  }
}
inline bool DrawnByForm(const Element& e) { return DrawnByForm(e.Spec()); }

// The boxes an element's change leaves to be drawn again, in twips on the form: its old box
// if it was showing, and its new box if it shows and is not that same box.
template <typename AddBox>
void ForEachDirtyBox(const Element& e, const RectF& before, bool wasShowing, AddBox add) {
  if (wasShowing) add(before);
  if (e.EffectivelyVisible() && (!wasShowing || e.FormBounds() != before)) add(e.FormBounds());
}

// The background: the element's own, else the window colour for text, the button face for
// buttons, and the form's own background for labels and frames.
inline Rgb BackColorOf(const ElementSpec& e, const FormSpec& form, const SystemColors& system) {
  if (e.hasBackColor) return e.backColor;
  switch (e.kind) {
    case ElementKind::Text: return system.window;
    case ElementKind::Button: return system.buttonFace;
    default: return form.backColor;
  }
}
inline Rgb BackColorOf(const Element& e, const FormSpec& form, const SystemColors& system) {
  return BackColorOf(e.Spec(), form, system);
}

inline Rgb ForeColorOf(const ElementSpec& e, const SystemColors& system) {
  if (e.hasForeColor) return e.foreColor;
  return e.kind == ElementKind::Button ? system.buttonText : system.windowText;
}
inline Rgb ForeColorOf(const Element& e, const SystemColors& system) { return ForeColorOf(e.Spec(), system); }

// A bordered text element drawn by the form has a flat single line in its text colour.
inline bool HasDrawnBorder(const ElementSpec& e) { return e.kind == ElementKind::Text && e.border; }
inline bool HasDrawnBorder(const Element& e) { return HasDrawnBorder(e.Spec()); }

// Where the text of a form-drawn element goes in its box: inside the border line, and for a
// text element one pixel further in, as an edit control keeps its text off its edge.
inline RectPx TextArea(const ElementSpec& e, RectPx box) {
  const int inset = (HasDrawnBorder(e) ? 1 : 0) + (e.kind == ElementKind::Text ? 1 : 0);
  box.left += inset;
  box.top += inset;
  box.width = box.width > 2 * inset ? box.width - 2 * inset : 0;
  box.height = box.height > 2 * inset ? box.height - 2 * inset : 0;
  return box;
}
inline RectPx TextArea(const Element& e, RectPx box) { return TextArea(e.Spec(), box); }

// A font's em in whole pixels on a screen of `twipsPerPixelY` (points at that screen's
// pixels per inch), as the Win32 backend asks GDI for it.
inline float FontPixelSize(const FontSpec& font, float twipsPerPixelY) {
  return std::round(font.points * (kTwipsPerInch / twipsPerPixelY) / 72.0f);
}

// Japanese faces in order of preference, for a named face that is not installed: Windows'
// own, then those common on other systems. Every text the program shows is Japanese or
// plain ASCII, and all of them carry Latin letters too.
inline constexpr const char* kJapaneseFallbackFaces[] = {
    "MS PGothic", "MS UI Gothic", "Yu Gothic UI",     "Meiryo UI",  "MS Gothic",
    "IPAPGothic", "IPAGothic",    "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic",
};

}  // namespace toddle::model
