// Text drawn with Cairo on fontconfig's choice of face.
#include "host/pixels/cairo_text.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>

#include "host/drawing.h"

#if defined(__SANITIZE_ADDRESS__)
// Debian's fontconfig 2.14 loses a few bytes while it reads its configuration files; the leak
// checker of the sanitized builds is told so, and only of that. Matching it by function needs
// whole stacks at each allocation: fontconfig keeps no frame pointers.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:FcInitLoadConfigAndFonts\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace toddle::host {

struct CairoTextPainter::Face {
  cairo_font_face_t* face = nullptr;  // null when fontconfig found nothing
  std::string family;
  ~Face() {
    if (face) cairo_font_face_destroy(face);
  }
};

namespace {

// The pattern fontconfig matches: the named face, the Japanese fallbacks, then any sans-serif,
// in that order of preference, at the font's weight.
FcPattern* PatternFor(const FontSpec& font) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  auto addFamily = [&](const char* family) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  };
  if (!font.face.empty()) addFamily(font.face.c_str());
  for (const char* fallback : kJapaneseFallbackFaces) addFamily(fallback);
  addFamily("sans-serif");
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The text up to its first line break: a single-line box shows one line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

CairoTextPainter::CairoTextPainter() = default;
CairoTextPainter::~CairoTextPainter() = default;

CairoTextPainter::Face* CairoTextPainter::FaceFor(const FontSpec& font) {
  auto& slot = faces_[{font.face, font.weight}];
  if (slot) return slot.get();
  slot = std::make_unique<Face>();
  FcPattern* pattern = PatternFor(font);
  if (!pattern) return slot.get();
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return slot.get();
  FcChar8* family = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    slot->family = reinterpret_cast<const char*>(family);
  }
  // The face keeps its own reference to the match, which carries fontconfig's rendering
  // settings (synthetic bold among them).
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) {
    slot->face = face;
  } else {
    cairo_font_face_destroy(face);
  }
  return slot.get();
}

std::string CairoTextPainter::FamilyFor(const FontSpec& font) { return FaceFor(font)->family; }

void CairoTextPainter::DrawText(const Element& element, float pixelSize, const RectPx& area, const RectPx& clip,
                                std::uint32_t color, SoftwareCanvas& canvas) {
  const RectPx drawn = Intersect(Intersect(area, clip), {0, 0, canvas.Width(), canvas.Height()});
  const std::string line = FirstLine(element.Text());
  if (IsEmpty(drawn) || line.empty() || pixelSize <= 0) return;
  Face* face = FaceFor(element.Spec().font);
  if (!face->face) return;  // no font at all: the box stays empty

  // The canvas's pixels are 0xAARRGGBB words, which is Cairo's RGB24 (alpha unused) with a
  // stride of four bytes a pixel.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(canvas.Row(0)), CAIRO_FORMAT_RGB24, canvas.Width(), canvas.Height(),
      canvas.Width() * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, drawn.left, drawn.top, drawn.width, drawn.height);
  cairo_clip(cr);
  cairo_set_font_face(cr, face->face);
  cairo_set_font_size(cr, pixelSize);
  // Grey anti-aliasing: the pixel order of the screen the pixels end up on is unknown.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);

  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t text;
  cairo_text_extents(cr, line.c_str(), &text);
  double x = area.left;
  switch (element.Spec().alignment) {
    case Alignment::Left: break;
    case Alignment::Center: x += (area.width - text.x_advance) / 2.0; break;
    case Alignment::Right: x += area.width - text.x_advance; break;
  }
  // The first line's top at the area's top, its baseline on a whole pixel.
  cairo_move_to(cr, std::round(x), area.top + std::round(font.ascent));
  cairo_show_text(cr, line.c_str());  // text that is not UTF-8 draws nothing
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

}  // namespace toddle::host
