// Rounded title lettering drawn from stroke skeletons, so that no installed font is
// involved and the pictures come out the same on every machine.
#pragma once

#include <cairo.h>

#include <string>

namespace art {

struct LetteringStyle {
  double inner = 3;    // stroke width of the letter body, pixels
  double rim = 1;      // width of the rim on each side, pixels
  double spacing = 2;  // gap between letters, in glyph units (a capital is 10 units tall)
  double maxStretch = 1.6;  // most the glyphs are widened to fill the box
};

// Lays `text` out centred in the box (x, y, w, h, the outside of the rim) turned by
// `angle` radians about the box centre. Strokes the rim with rimSource and the letter
// bodies with fillSource. Known glyphs: T O D L E h e l o i !
void DrawLettering(cairo_t* cr, const std::string& text, double x, double y, double w, double h,
                   double angle, const LetteringStyle& style, cairo_pattern_t* fillSource,
                   cairo_pattern_t* rimSource);

}  // namespace art
