// Text for the software painter through a real font stack: fontconfig picks the face (the
// element's own when it is installed, else the first installed of the Japanese faces, else a
// sans-serif, at the element's weight, made bold by FreeType when the face has no bold), and
// Cairo draws the glyphs, anti-aliased, straight into the canvas. As an edit control does, a
// text element's text is one line, aligned in its text area and clipped by it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/layout.h"
#include "host/software_canvas.h"

namespace toddle::host {

class CairoTextPainter final : public TextPainter {
 public:
  CairoTextPainter();
  ~CairoTextPainter() override;
  CairoTextPainter(const CairoTextPainter&) = delete;
  CairoTextPainter& operator=(const CairoTextPainter&) = delete;

  void DrawText(const Element& element, float pixelSize, const RectPx& area, const RectPx& clip, std::uint32_t color,
                SoftwareCanvas& canvas) override;

  // The installed family fontconfig chose for a font, e.g. "IPAPGothic"; empty when there is
  // no font at all.
  std::string FamilyFor(const FontSpec& font);

 private:
  struct Face;
  Face* FaceFor(const FontSpec& font);

  // Faces by (face name, weight), made once: fontconfig's match is the slow part.
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
};

}  // namespace toddle::host
