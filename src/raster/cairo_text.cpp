// Text drawn with Cairo on fontconfig's choice of face, once per line, size and colours.
#include "raster/cairo_text.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "model/drawing.h"
#include "raster/pixel_picture.h"

namespace toddle::host {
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

// fontconfig's match for a font and Cairo's face for it (only ever in a drawing process).
class FontStack {
 public:
  explicit FontStack(const FontSpec& font) {
    FcPattern* pattern = PatternFor(font);
    if (!pattern) return;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      family_ = reinterpret_cast<const char*>(family);
    }
    // The face keeps its own reference to the match, which carries fontconfig's rendering
    // settings (synthetic bold among them).
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) {
      face_ = face;
    } else {
      cairo_font_face_destroy(face);
    }
  }
  ~FontStack() {
    if (face_) cairo_font_face_destroy(face_);
  }
  FontStack(const FontStack&) = delete;
  FontStack& operator=(const FontStack&) = delete;

  const std::string& Family() const { return family_; }
  cairo_font_face_t* Face() const { return face_; }  // null when fontconfig found nothing

 private:
  std::string family_;
  cairo_font_face_t* face_ = nullptr;
};

// How long a drawing process may take (fontconfig without its caches reads every font).
constexpr int kChildMs = 10'000;

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildMs);
  char chunk[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0) return false;  // too late, or interrupted by a signal
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) return false;
      if (errno == EAGAIN) continue;
      return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// Runs `work` in a child process and returns what it made; false when there is no such
// process, it failed, a signal came to this one (an ending signal: the process is about to
// end), or it took longer than kChildMs. Nothing of what the work loads stays in this process,
// and the child is always ended and reaped.
bool RunInChild(const std::function<std::string()>& work, std::string& result) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    // The signals that end this process end the child as they would any program, and it
    // leaves without anything this process set up to run at its exit.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    close(fds[0]);
    _exit(WriteAll(fds[1], work()) ? 0 : 1);
  }
  close(fds[1]);
  result.clear();
  const bool complete = ReadAll(fds[0], result);
  close(fds[0]);
  if (!complete) kill(child, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A process that reaps its children itself (SIGCHLD ignored) leaves no status to read.
  const bool exited = waited < 0 ? errno == ECHILD : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return complete && exited;
}

// The text up to its first line break: a single-line box shows one line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// Where a line `advance` pixels wide starts in an area `width` pixels wide, from its left
// edge: aligned, on a whole pixel.
int PenOffset(Alignment alignment, int width, double advance) {
  double x = 0;
  switch (alignment) {
    case Alignment::Left: break;
    case Alignment::Center: x = (width - advance) / 2.0; break;
    case Alignment::Right: x = width - advance; break;
  }
  return static_cast<int>(std::llround(ClampToPixelRange(x)));
}

}  // namespace

CairoTextPainter::CairoTextPainter() = default;
CairoTextPainter::~CairoTextPainter() = default;

std::string CairoTextPainter::FamilyFor(const FontSpec& font) {
  std::string family;
  if (!RunInChild([&] { return FontStack(font).Family(); }, family)) return {};
  return family;
}

long CairoTextPainter::KeptPixels() const {
  long pixels = 0;
  for (const Line& line : lines_) pixels += static_cast<long>(line.pixels.Width()) * line.pixels.Height();
  return pixels;
}

const CairoTextPainter::Line* CairoTextPainter::Find(const Element& element, const std::string& text, float pixelSize,
                                                     const RectPx& area, std::uint32_t fore, std::uint32_t back) const {
  const ElementSpec& spec = element.Spec();
  for (const Line& line : lines_) {
    if (line.text == text && line.face == spec.font.face && line.weight == spec.font.weight &&
        line.pixelSize == pixelSize && line.alignment == spec.alignment && line.fore == fore && line.back == back &&
        line.areaWidth == area.width && line.areaHeight == area.height) {
      return &line;
    }
  }
  return nullptr;
}

namespace {

// A context that draws the line as the painter always has: the face at the size, grey
// anti-aliasing (the pixel order of the screen the pixels end up on is unknown), the colour.
cairo_t* TextContext(cairo_surface_t* surface, cairo_font_face_t* face, float pixelSize, std::uint32_t fore) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, pixelSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, ((fore >> 16) & 0xFF) / 255.0, ((fore >> 8) & 0xFF) / 255.0, (fore & 0xFF) / 255.0);
  return cr;
}

// The smallest rectangle of `canvas` holding every pixel that is not `back`; empty when none.
RectPx Changed(const SoftwareCanvas& canvas, std::uint32_t back) {
  int left = canvas.Width(), right = -1, top = canvas.Height(), bottom = -1;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (canvas.At(x, y) == back) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

// What a drawing process hands back: where the line starts in its area, and the rectangle of
// the area whose pixels the glyphs changed (area pixels), followed by those pixels, rows one
// after another.
struct DrawnHeader {
  std::int32_t pen, left, top, width, height;
};

// The line as Cairo draws it straight into a canvas whose text area holds the background.
// It is drawn into the part of the area around its ink (its glyphs' box, one em wider on every
// side, which anti-aliasing and synthetic bold stay far inside), so that a large area costs no
// more than its line, and only the pixels it changed are handed back.
std::string DrawLine(const FontSpec& spec, Alignment alignment, const std::string& text, float pixelSize,
                     const RectPx& area, std::uint32_t fore, std::uint32_t back) {
  DrawnHeader drawn{0, 0, 0, 0, 0};
  SoftwareCanvas pixels(0, 0);
  const FontStack fonts(spec);
  if (fonts.Face()) {
    // The canvas's pixels are 0xAARRGGBB words, which is Cairo's RGB24 (alpha unused) with a
    // stride of four bytes a pixel. The line is measured on a surface of the same kind.
    cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = TextContext(measure, fonts.Face(), pixelSize, fore);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text.c_str(), &ink);  // text that is not UTF-8 measures nothing
    const bool drawable = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(measure);

    drawn.pen = PenOffset(alignment, area.width, ink.x_advance);
    // The first line's top at the area's top, its baseline on a whole pixel.
    const double baseline = std::round(font.ascent);
    const double em = std::ceil(pixelSize);
    auto edge = [](double v) { return std::llround(ClampToPixelRange(v)); };
    const double left = drawn.pen + ink.x_bearing - em, top = baseline + ink.y_bearing - em;
    const RectPx around = drawable ? Intersect({0, 0, area.width, area.height},
                                               RectFromEdges(edge(std::floor(left)), edge(std::floor(top)),
                                                             edge(std::ceil(left + ink.width + 2 * em)),
                                                             edge(std::ceil(top + ink.height + 2 * em))))
                                   : RectPx{0, 0, 0, 0};
    if (!IsEmpty(around)) {
      SoftwareCanvas canvas(around, back);
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(canvas.Row(0)), CAIRO_FORMAT_RGB24, around.width, around.height,
          around.width * 4);
      cr = TextContext(surface, fonts.Face(), pixelSize, fore);
      cairo_move_to(cr, drawn.pen - around.left, baseline - around.top);
      cairo_show_text(cr, text.c_str());
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
      const RectPx changed = Changed(canvas, back);
      drawn.left = around.left + changed.left;
      drawn.top = around.top + changed.top;
      drawn.width = changed.width;
      drawn.height = changed.height;
      pixels = SoftwareCanvas(changed.width, changed.height);
      for (int y = 0; y < changed.height; ++y) {
        const std::uint32_t* from = canvas.Row(changed.top + y) + changed.left;
        std::copy(from, from + changed.width, pixels.Row(y));
      }
    }
  }
  std::string bytes(reinterpret_cast<const char*>(&drawn), sizeof drawn);
  bytes.append(reinterpret_cast<const char*>(pixels.Pixels().data()), pixels.Pixels().size() * 4);
  return bytes;
}

}  // namespace

// The line is drawn in a child process: the fonts, fontconfig's configuration and caches and
// the font libraries' code are loaded there and go with it; this process keeps the pixels.
// When the child cannot draw it, the line is kept empty (the box shows its background).
const CairoTextPainter::Line& CairoTextPainter::Draw(const Element& element, const std::string& text, float pixelSize,
                                                     const RectPx& area, std::uint32_t fore, std::uint32_t back) {
  const ElementSpec& spec = element.Spec();
  Line line;
  line.text = text;
  line.face = spec.font.face;
  line.weight = spec.font.weight;
  line.pixelSize = pixelSize;
  line.alignment = spec.alignment;
  line.fore = fore;
  line.back = back;
  line.areaWidth = area.width;
  line.areaHeight = area.height;
  ++linesDrawn_;
  std::string bytes;
  DrawnHeader drawn{};
  if (RunInChild([&] { return DrawLine(spec.font, spec.alignment, text, pixelSize, area, fore, back); }, bytes) &&
      bytes.size() >= sizeof drawn) {
    std::memcpy(&drawn, bytes.data(), sizeof drawn);
    const RectPx r{drawn.left, drawn.top, drawn.width, drawn.height};
    const bool fits = drawn.width >= 0 && drawn.height >= 0 && Intersect(r, {0, 0, area.width, area.height}) == r;
    if (fits && bytes.size() == sizeof drawn + static_cast<std::size_t>(drawn.width) * drawn.height * 4) {
      line.pen = drawn.pen;
      line.pixels = SoftwareCanvas(r);
      if (!line.pixels.Pixels().empty()) {
        std::memcpy(line.pixels.Row(0), bytes.data() + sizeof drawn, bytes.size() - sizeof drawn);
      }
    }
  }
  if (lines_.size() >= kMaxKeptLines) lines_.erase(lines_.begin());
  lines_.push_back(std::move(line));
  return lines_.back();
}

void CairoTextPainter::DrawText(const Element& element, float pixelSize, const RectPx& area, const RectPx& clip,
                                std::uint32_t color, SoftwareCanvas& canvas) {
  const RectPx drawn = Intersect(Intersect(area, clip), canvas.Bounds());
  const std::string text = FirstLine(element.Text());
  if (IsEmpty(drawn) || text.empty() || pixelSize <= 0) return;
  const Rgb backColor = BackColorOf(element, element.Owner().Spec(), SystemColors());
  const std::uint32_t back = Bgra(backColor.r, backColor.g, backColor.b);
  const Line* line = Find(element, text, pixelSize, area, color, back);
  if (!line) line = &Draw(element, text, pixelSize, area, color, back);
  // The line's changed pixels where they meet what is drawn; the rest is the background.
  const RectPx inArea = line->pixels.Bounds();
  const RectPx copy = Intersect(drawn, {area.left + inArea.left, area.top + inArea.top, inArea.width, inArea.height});
  for (int y = copy.top; y < copy.top + copy.height; ++y) {
    const std::uint32_t* from = line->pixels.Row(y - area.top - inArea.top) + (copy.left - area.left - inArea.left);
    std::copy(from, from + copy.width, canvas.WindowPixel(copy.left, y));
  }
}

}  // namespace toddle::host
