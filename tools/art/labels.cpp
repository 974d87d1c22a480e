// The labels the software backends show, read from the forms' layouts.
#include "labels.h"

#include "preview/frm_saver.h"
#include "raster/rendered_text.h"
#include "saver/sc2.h"
#include "settings/ddr.h"

namespace art {

std::vector<Label> SoftwareLabels() {
  std::vector<Label> labels;
  for (const toddle::host::FormSpec& form : {toddle::Sc2Layout(), toddle::FrmSaverLayout(), toddle::DdrLayout()}) {
    for (size_t i = 0; i < form.elements.size(); ++i) {
      const toddle::host::ElementSpec& e = form.elements[i];
      if (!toddle::host::ShownAsLabel(form, e)) continue;
      labels.push_back({form, static_cast<int>(i), toddle::host::LabelRenderName(form.name, e.name)});
    }
  }
  return labels;
}

std::vector<std::string> LabelFiles(const Label& label) {
  const std::string stem = label.file.substr(0, label.file.rfind('.'));
  return {label.file, stem + "_2x.gif"};
}

}  // namespace art
