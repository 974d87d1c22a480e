// Text for the software painters: a label's render, made by the art pipeline (tools/art) from
// the stored layout at the designed pixels and at twice them, drawn like a picture at the
// display's scale from the box's corner and clipped to the text area. No font is read and no
// glyph is drawn at run time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/drawing.h"
#include "model/layout.h"
#include "raster/pixel_picture.h"
#include "raster/software_canvas.h"

namespace toddle::raster {

// Whether a software backend shows this element of this form as a label with text: it shows
// only full-screen forms, and of them the elements the form draws itself that are not
// pictures, when they have text.
inline bool ShownAsLabel(const model::FormSpec& form, const model::ElementSpec& e) {
  return form.CoversScreen() && model::DrawnByForm(e) && e.kind != model::ElementKind::Picture && !e.text.empty();
}

// The file of a label's render at its designed pixels, "sc2_Text1.gif"; its render at twice
// the pixels is "sc2_Text1_2x.gif".
inline std::string LabelRenderName(const std::string& form, const std::string& element) {
  return form + "_" + element + ".gif";
}

class RenderedTextPainter final : public TextPainter {
 public:
  // A label's render by its file name: the built-in files, or others (tests).
  using Source = std::shared_ptr<const ScalablePicture> (*)(const std::string& file);
  explicit RenderedTextPainter(Source source = BuiltIn);

  // Draws the label's render for `dpi` into its text area where `clip` allows. The renders
  // show the stored text: an element whose text was changed at run time, or one without a
  // render, shows its box only.
  void DrawText(const model::Element& element, const model::RectPx& box, const model::RectPx& clip, int dpi,
                SoftwareCanvas& canvas) override;

  // The built-in render of that file (with its 2x render); null when there is none.
  static std::shared_ptr<const ScalablePicture> BuiltIn(const std::string& file);

 private:
  const ScalablePicture* RenderOf(const model::Element& element);

  struct Kept {
    std::string file;
    std::shared_ptr<const ScalablePicture> render;  // null: there is none
  };
  Source source_;
  std::vector<Kept> renders_;
};

}  // namespace toddle::raster
