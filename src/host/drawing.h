// Model rules for drawing a form, shared by every painter (the Win32 paint routine and the
// software painter): which elements the form draws itself, and the colours an element is
// drawn in when its layout names none.
#pragma once

#include "host/element.h"
#include "host/geometry.h"
#include "host/layout.h"

namespace toddle::host {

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
inline bool DrawnByForm(const Element& e) {
  switch (e.Kind()) {
    case ElementKind::Picture:
    case ElementKind::Label: return true;
    case ElementKind::Text: return !e.Spec().enabled;
    default: return false;
  }
}

// The background: the element's own, else the window colour for text, the button face for
// buttons, and the form's own background for labels and frames.
inline Rgb BackColorOf(const Element& e, const FormSpec& form, const SystemColors& system) {
  if (e.Spec().hasBackColor) return e.Spec().backColor;
  switch (e.Kind()) {
    case ElementKind::Text: return system.window;
    case ElementKind::Button: return system.buttonFace;
    default: return form.backColor;
  }
}

inline Rgb ForeColorOf(const Element& e, const SystemColors& system) {
  if (e.Spec().hasForeColor) return e.Spec().foreColor;
  return e.Kind() == ElementKind::Button ? system.buttonText : system.windowText;
}

// A bordered text element drawn by the form has a flat single line in its text colour.
inline bool HasDrawnBorder(const Element& e) { return e.Kind() == ElementKind::Text && e.Spec().border; }

}  // namespace toddle::host
