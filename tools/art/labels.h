// The labels the software backends show, from the program's stored layouts: of each
// full-screen form, the elements with text that the form draws itself (today the saver's
// credit line). The art pipeline renders each of them; the build checks that each has its
// renders among the files it carries.
#pragma once

#include <string>
#include <vector>

#include "model/layout.h"

namespace art {

struct Label {
  toddle::model::FormSpec form;
  int element;       // its index in form.elements
  std::string file;  // its render at the designed pixels, e.g. "sc2_Text1.gif"

  const toddle::model::ElementSpec& Spec() const { return form.elements[static_cast<size_t>(element)]; }
};

// In the order of the program's forms and their stored elements.
std::vector<Label> SoftwareLabels();

// The names of a label's render files at each scale the art is rendered at.
std::vector<std::string> LabelFiles(const Label& label);

}  // namespace art
