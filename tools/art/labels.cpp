// The labels the software backends show, read from the forms' layouts.
#include "labels.h"

#include "model/picture_header.h"

#include "program/preview/frm_saver.h"
#include "raster/rendered_text.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"

namespace art {

// Goes through three stored layouts in a fixed order, sc2's first. It keeps each element
// ShownAsLabel accepts, with its index and the file name LabelRenderName gives it.
std::vector<Label> SoftwareLabels() {
  std::vector<Label> labels;
  for (const toddle::model::FormSpec& form : {toddle::program::Sc2Layout(), toddle::program::FrmSaverLayout(), toddle::program::DdrLayout()}) {
    for (size_t i = 0; i < form.elements.size(); ++i) {
      const toddle::model::ElementSpec& e = form.elements[i];
      if (!toddle::raster::ShownAsLabel(form, e)) continue;
      labels.push_back({form, static_cast<int>(i), toddle::raster::LabelRenderName(form.name, e.name)});
    }
  }
  return labels;
}

std::vector<std::string> LabelFiles(const Label& label) {
  std::vector<std::string> files;
  // One name per entry of kRenderScales, in that order, each built by RenderName from label.file.
  for (int scale : toddle::model::kRenderScales) files.push_back(toddle::model::RenderName(label.file, scale));
  return files;
}

}  // namespace art
