// Glyph skeletons: capitals are 10 units tall (y 0 at the top, 10 on the baseline);
// small letters have their x-height at 4.
#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace art {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Glyph {
  char ch;
  double width;
  void (*path)(cairo_t*);
};

// Each segment opens its own subpath, so it is never joined to whatever the path held before.
void Seg(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}
// Builds a unit circle under a temporary translate and scale. Cairo stores path points in device
// space, so the restore undoes only the transform and the ellipse stays. The new subpath keeps the
// arc from being joined to the previous current point.
void Oval(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}
// A segment 0.01 units long has no visible length; the round caps set in DrawLettering turn it
// into a disc one pen wide.
void Dot(cairo_t* cr, double x, double y) { Seg(cr, x, y, x, y + 0.01); }

const Glyph kGlyphs[] = {
    {'T', 7.4, [](cairo_t* cr) { Seg(cr, 0, 0, 7.4, 0); Seg(cr, 3.7, 0, 3.7, 10); }},
    {'O', 8.4, [](cairo_t* cr) { Oval(cr, 4.2, 5, 4.2, 5); }},
    {'D', 7.2, [](cairo_t* cr) {
       cairo_move_to(cr, 0, 0);
       cairo_line_to(cr, 2.6, 0);
       cairo_curve_to(cr, 8.4, 0, 8.4, 10, 2.6, 10);
       cairo_line_to(cr, 0, 10);
       cairo_close_path(cr);
     }},
    {'L', 6, [](cairo_t* cr) { cairo_move_to(cr, 0, 0); cairo_line_to(cr, 0, 10); cairo_line_to(cr, 6, 10); }},
    {'E', 6, [](cairo_t* cr) {
       cairo_move_to(cr, 6, 0); cairo_line_to(cr, 0, 0); cairo_line_to(cr, 0, 10); cairo_line_to(cr, 6, 10);
       Seg(cr, 0, 5, 5, 5);
     }},
    {'h', 6, [](cairo_t* cr) {
       Seg(cr, 0, 0, 0, 10);
       cairo_move_to(cr, 0, 7);
       // In Cairo's y-down space, angles from pi to 2pi run over the top. The arc starts at (0,
       // 7), peaks at (3, 4), which is the x-height, and ends at (6, 7), where the stem down to
       // the baseline begins.
       cairo_arc(cr, 3, 7, 3, kPi, 2 * kPi);
       cairo_line_to(cr, 6, 10);
     }},
    {'e', 6.2, [](cairo_t* cr) {
       cairo_move_to(cr, 0.1, 7);
       cairo_line_to(cr, 6.1, 7);
       // After the crossbar, the arc runs with decreasing angle from 0 through the top (3.1, 4),
       // the left side and the bottom. It stops at 0.3 pi on the lower right, which leaves the e's
       // opening.
       cairo_arc_negative(cr, 3.1, 7, 3, 0, 0.3 * kPi);
     }},
    {'l', 1.6, [](cairo_t* cr) {
       cairo_move_to(cr, 0, 0);
       cairo_line_to(cr, 0, 8.6);
       cairo_curve_to(cr, 0, 9.7, 0.8, 10, 1.6, 10);
     }},
    {'o', 6.2, [](cairo_t* cr) { Oval(cr, 3.1, 7, 3.1, 3); }},
    {'i', 0, [](cairo_t* cr) { Seg(cr, 0, 4.4, 0, 10); Dot(cr, 0, 1.2); }},
    {'!', 0, [](cairo_t* cr) { Seg(cr, 0, 0, 0, 6.4); Dot(cr, 0, 9.6); }},
};

// DrawLettering's width pass calls this for every character before it touches the context, so an
// unknown character throws before anything is drawn.
const Glyph& Find(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == c) return g;
  throw std::runtime_error(std::string("no glyph for '") + c + "'");
}

}  // namespace

void DrawLettering(cairo_t* cr, const std::string& text, double x, double y, double w, double h,
                   double angle, const LetteringStyle& style, cairo_pattern_t* fillSource,
                   cairo_pattern_t* rimSource) {
  // The full stroke is the body plus a rim on each side. With the defaults (3, 1) the pen is 5
  // pixels.
  const double pen = style.inner + 2 * style.rim;
  double units = 0;
  // Spacing is added only between letters. For example, "TO" with spacing 2 is 7.4 + 2 + 8.4 =
  // 17.8 units.
  for (size_t i = 0; i < text.size(); ++i) units += Find(text[i]).width + (i ? style.spacing : 0);
  // The 10-unit capital height fills the box minus one pen, because half a pen sticks out above
  // and below. For the title (h 14, pen 5.8) this gives 0.82 pixels per unit.
  const double sy = (h - pen) / 10;
  // The horizontal scale is whichever is smaller: the stretch cap relative to the vertical scale,
  // or what the box width allows.
  const double sx = std::min(sy * style.maxStretch, (w - pen) / units);
  const double used = units * sx + pen;

  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_rotate(cr, angle);
  // Moves from the rotated box centre to the left end of the width actually used and the top of
  // the box, each inset by half a pen. This centres the text horizontally and keeps the strokes
  // inside the box.
  cairo_translate(cr, -used / 2 + pen / 2, -h / 2 + pen / 2);
  // Clears any path left by the caller, so that only the glyphs get stroked.
  cairo_new_path(cr);
  double pos = 0;
  for (char c : text) {
    const Glyph& g = Find(c);
    cairo_save(cr);
    // The offset is converted to pixels before the scale is applied, so each glyph's units start
    // at its own left edge.
    cairo_translate(cr, pos * sx, 0);
    cairo_scale(cr, sx, sy);
    g.path(cr);
    cairo_restore(cr);
    // The spacing added after the last letter is never used; `used` already excludes it.
    pos += g.width + style.spacing;
  }
  // The path is kept in device space; the sources and pens apply in the caller's space.
  cairo_restore(cr);
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The rim is stroked first at the full pen width and the path is preserved. The narrower body
  // stroke then covers its middle, leaving `rim` pixels showing on each side. Reversing the order
  // would hide the body.
  cairo_set_source(cr, rimSource);
  cairo_set_line_width(cr, pen);
  cairo_stroke_preserve(cr);
  cairo_set_source(cr, fillSource);
  cairo_set_line_width(cr, style.inner);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace art
