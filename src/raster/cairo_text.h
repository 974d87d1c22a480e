// Text for the software painter through a real font stack: fontconfig picks the face (the
// element's own when it is installed, else the first installed of the Japanese faces, else a
// sans-serif, at the element's weight, made bold by FreeType when the face has no bold), and
// Cairo draws the glyphs, anti-aliased. As an edit control does, a text element's text is one
// line, aligned in its text area and clipped by it.
//
// A line is drawn once per text, face, size, colours and text-area size, over its box's
// background, and the pixels its glyphs changed are kept and copied into the canvas at every
// paint. It is drawn in a short-lived child process, so that fontconfig's configuration and
// caches, the font files and the font libraries' code are loaded there and never here: a
// running saver keeps the pixels of its one line and nothing of the fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/layout.h"
#include "raster/software_canvas.h"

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

  // How many lines were drawn with the font stack (each in a child process), and how many
  // pixels are kept of them.
  int LinesDrawn() const { return linesDrawn_; }
  long KeptPixels() const;

  // Lines kept at most; the one drawn longest ago goes first.
  static constexpr std::size_t kMaxKeptLines = 8;

 private:
  // One line of text as drawn in a text area of one size, in given colours.
  struct Line {
    std::string text;
    std::string face;
    int weight = 0;
    float pixelSize = 0;
    Alignment alignment = Alignment::Left;
    std::uint32_t fore = 0, back = 0;
    int areaWidth = 0, areaHeight = 0;
    int pen = 0;  // where the line starts, from the area's left edge
    // The pixels the glyphs changed from the background, in pixels from the area's top-left
    // corner (Bounds()); the rest of the area is the background.
    SoftwareCanvas pixels{0, 0};
  };
  const Line* Find(const Element& element, const std::string& text, float pixelSize, const RectPx& area,
                   std::uint32_t fore, std::uint32_t back) const;
  const Line& Draw(const Element& element, const std::string& text, float pixelSize, const RectPx& area,
                   std::uint32_t fore, std::uint32_t back);

  std::vector<Line> lines_;
  int linesDrawn_ = 0;
};

}  // namespace toddle::host
