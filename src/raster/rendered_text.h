// The labels' renders: which elements the software backends show as labels with text, and the
// files the art pipeline (tools/art) renders their text into, at the designed pixels and at
// twice them, from the stored layout.
#pragma once

#include <string>

#include "model/drawing.h"
#include "model/layout.h"

namespace toddle::host {

// Whether a software backend shows this element of this form as a label with text: it shows
// only full-screen forms, and of them the elements the form draws itself that are not
// pictures, when they have text.
inline bool ShownAsLabel(const FormSpec& form, const ElementSpec& e) {
  return form.CoversScreen() && DrawnByForm(e) && e.kind != ElementKind::Picture && !e.text.empty();
}

// The file of a label's render at its designed pixels, "sc2_Text1.gif"; its render at twice
// the pixels is "sc2_Text1_2x.gif".
inline std::string LabelRenderName(const std::string& form, const std::string& element) {
  return form + "_" + element + ".gif";
}

}  // namespace toddle::host
