// Labels drawn with Cairo on IPA P Gothic through FreeType, at fixed rendering settings.
#include "text.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <stdexcept>

#include "model/display_scale.h"
#include "model/drawing.h"

namespace art {
namespace {

using toddle::model::Alignment;
using toddle::model::RectPx;

// The face's file, found by fontconfig, and Cairo's face for it at the label's weight. The
// rendering settings are fixed here, not taken from the machine's or the user's fontconfig
// configuration, so the renders are the same wherever they are made: grey anti-aliasing
// (set on the context), slight hinting by FreeType's own hinter, the face's embedded bitmaps
// allowed, and a bold weight on this face (which has none) made by FreeType's emboldening.
// These are what Debian's default configuration gives this face.
class Face {
 public:
  explicit Face(int weight) {
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(kLabelFace));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    bool named = false;
    FcChar8* family = nullptr;
    for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      named = named || std::string(reinterpret_cast<const char*>(family)) == kLabelFace;
    }
    FcChar8* file = nullptr;
    int index = 0, faceWeight = FC_WEIGHT_REGULAR;
    if (!named || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
      if (match) FcPatternDestroy(match);
      throw std::runtime_error(std::string("the labels are drawn in ") + kLabelFace +
                               ", which is not installed (Debian package fonts-ipafont-gothic)");
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &faceWeight);
    FcPattern* face = FcPatternCreate();
    FcPatternAddString(face, FC_FILE, file);
    FcPatternAddInteger(face, FC_INDEX, index);
    FcPatternAddBool(face, FC_ANTIALIAS, FcTrue);
    FcPatternAddBool(face, FC_HINTING, FcTrue);
    FcPatternAddInteger(face, FC_HINT_STYLE, FC_HINT_SLIGHT);
    FcPatternAddBool(face, FC_AUTOHINT, FcFalse);
    FcPatternAddBool(face, FC_EMBEDDED_BITMAP, FcTrue);
    FcPatternAddBool(face, FC_EMBOLDEN,
                     FcWeightFromOpenType(weight) > FC_WEIGHT_MEDIUM && faceWeight < FC_WEIGHT_DEMIBOLD ? FcTrue : FcFalse);
    FcPatternDestroy(match);
    face_ = cairo_ft_font_face_create_for_pattern(face);
    FcPatternDestroy(face);
  }
  ~Face() { cairo_font_face_destroy(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  cairo_font_face_t* Get() const { return face_; }

 private:
  cairo_font_face_t* face_ = nullptr;
};

constexpr bool SameName(const char* a, const char* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}
constexpr bool IsDesignedFallback(const char* face) {
  for (const char* fallback : toddle::model::kJapaneseFallbackFaces) {
    if (SameName(fallback, face)) return true;
  }
  return false;
}
// The renders stand for what a machine without the layout's own face shows: the face must be
// one of its designed fallbacks.
static_assert(IsDesignedFallback(kLabelFace), "the labels' face is none of the designed fallbacks");

cairo_t* TextContext(cairo_surface_t* surface, const Face& face, double pixelSize, const toddle::model::Rgb& fore) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, face.Get());
  cairo_set_font_size(cr, pixelSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, fore.r / 255.0, fore.g / 255.0, fore.b / 255.0);
  return cr;
}

// Where a line `advance` pixels wide starts in an area `width` pixels wide: aligned, on a
// whole pixel.
int PenOffset(Alignment alignment, int width, double advance) {
  double x = 0;
  switch (alignment) {
    case Alignment::Left: break;
    case Alignment::Center: x = (width - advance) / 2.0; break;
    case Alignment::Right: x = width - advance; break;
  }
  return static_cast<int>(std::llround(x));
}

}  // namespace

Indexed RenderLabel(const Label& label, int scale) {
  using namespace toddle::model;
  const ElementSpec& spec = label.Spec();
  // The box as the painter makes it at this scale, from the stored size; the render is the
  // box at the designed pixels times the scale, so that it scales as a picture does.
  const float tpp = kDesignTwipsPerPixel / static_cast<float>(scale);
  const RectPx designed = PixelBox(RectF{0, 0, spec.bounds.width, spec.bounds.height}, {0, 0, 15, 15});
  const RectPx box = PixelBox(RectF{0, 0, spec.bounds.width, spec.bounds.height}, {0, 0, tpp, tpp});
  const int width = designed.width * scale, height = designed.height * scale;
  const RectPx area = Intersect(TextArea(spec, box), {0, 0, width, height});
  const SystemColors system;
  const toddle::model::Rgb back = BackColorOf(spec, label.form, system), fore = ForeColorOf(spec, system);
  const std::string text = spec.text.substr(0, spec.text.find_first_of("\r\n"));
  const double pixelSize = FontPixelSize(spec.font, tpp);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, back.r / 255.0, back.g / 255.0, back.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (!text.empty() && !IsEmpty(area)) {
    const Face face(spec.font.weight);
    cr = TextContext(surface, face, pixelSize, fore);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text.c_str(), &ink);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
      throw std::runtime_error(label.file + ": the text cannot be drawn (not UTF-8?)");
    }
    // The first line's top at the area's top, its baseline on a whole pixel; nothing outside
    // the area.
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    cairo_move_to(cr, area.left + PenOffset(spec.alignment, area.width, ink.x_advance),
                  area.top + std::round(font.ascent));
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface);

  // One palette entry per colour, the background first, the rest as they come row by row.
  Indexed out;
  out.width = width;
  out.height = height;
  out.index.resize(static_cast<size_t>(width) * height);
  std::map<uint32_t, int> entries{{(uint32_t(back.r) << 16) | (uint32_t(back.g) << 8) | back.b, 0}};
  out.palette[0] = {back.r, back.g, back.b};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
      auto it = entries.find(p);
      if (it == entries.end()) {
        if (entries.size() == out.palette.size()) {
          cairo_surface_destroy(surface);
          throw std::runtime_error(label.file + ": more colours than a palette holds");
        }
        const int entry = static_cast<int>(entries.size());
        it = entries.emplace(p, entry).first;
        out.palette[static_cast<size_t>(entry)] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      }
      out.index[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(it->second);
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace art
