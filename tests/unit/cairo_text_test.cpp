// Text drawn by the Cairo text painter into the software painter's canvas: the credit line's
// glyphs land inside its text area in its colour (full colour in the stems, blends at the
// edges), nothing outside the box changes, a dirty rectangle clips the glyphs, alignment
// places the line, and fontconfig falls back to an installed Japanese face. A line is drawn
// once per size and colours and its pixels serve every later paint, wherever the element
// goes, exactly as a fresh drawing would; only the pixels around the line are kept, no font
// stays loaded and no drawing process is left.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "model/drawing.h"
#include "model/form.h"
#include "backends/headless/headless_platform.h"
#include "raster/pixel_picture.h"
#include "raster/cairo_text.h"
#include "raster/software_canvas.h"

namespace toddle::host {
namespace {

constexpr float kTpp = 15;
constexpr int kCanvasW = 240, kCanvasH = 60;
const Rgb kFore{255, 255, 192};
const std::uint32_t kForePixel = Bgra(255, 255, 192);
const std::uint32_t kBack = Bgra(0, 0, 0);
const FontSpec kCreditFont{"ＭＳ Ｐゴシック", 14.25f, 700, false, kShiftJisCharset};

// A black form with one text element drawn by the form, as the saver's credit line is:
// bordered, disabled, light yellow on black, 169 x 28 pixels at 20, 16.
FormSpec CreditForm(Alignment alignment, const std::string& text) {
  FormSpec f;
  f.name = "credit";
  f.bounds = {0, 0, kCanvasW * kTpp, kCanvasH * kTpp};
  f.backColor = {0, 0, 0};
  f.border = FormBorder::Borderless;
  f.maximized = true;  // a full-screen form: the software backends show no other kind
  f.elements = {TextBox("Text1", 20 * kTpp, 16 * kTpp, 169 * kTpp, 28 * kTpp)
                    .WithText(text)
                    .Back({0, 0, 0})
                    .Fore(kFore)
                    .WithFont(kCreditFont)
                    .Disabled()
                    .Bordered()
                    .Aligned(alignment)};
  return f;
}

class CairoTextTest : public ::testing::Test {
 protected:
  CairoTextTest() : platform_({kCanvasW * kTpp, kCanvasH * kTpp, kTpp, kTpp}) {}

  SoftwareCanvas Paint(Form& form, const RectPx& area, std::uint32_t fill = kBack) {
    SoftwareCanvas canvas(kCanvasW, kCanvasH, fill);
    PaintForm(form, platform_.Screen(), area, canvas, &text_);
    return canvas;
  }

  static RectPx Area(const Form& form) { return TextArea(form.At(0), PixelBox(form.At(0), ScreenMetrics{0, 0, kTpp, kTpp})); }

  HeadlessPlatform platform_;
  CairoTextPainter text_;
};

TEST_F(CairoTextTest, GlyphsInTheTextAreaInTheTextColour) {
  Form form(CreditForm(Alignment::Left, "Present by tavrel"));
  form.Load();
  const SoftwareCanvas canvas = Paint(form, {0, 0, kCanvasW, kCanvasH});
  const RectPx box{20, 16, 169, 28}, area = Area(form);
  int full = 0, blended = 0;
  for (int y = 0; y < kCanvasH; ++y) {
    for (int x = 0; x < kCanvasW; ++x) {
      const std::uint32_t p = canvas.At(x, y);
      const bool inBox = x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
      const bool onBorder = inBox && (x == box.left || y == box.top || x == box.left + box.width - 1 ||
                                      y == box.top + box.height - 1);
      const bool inArea = x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height;
      if (!inBox) {
        ASSERT_EQ(p, kBack) << "outside the box at " << x << "," << y;
      } else if (onBorder) {
        ASSERT_EQ(p, kForePixel) << "border at " << x << "," << y;
      } else if (!inArea) {
        ASSERT_EQ(p, kBack) << "margin at " << x << "," << y;
      } else if (p == kForePixel) {
        ++full;
      } else if (p != kBack) {
        // Anti-aliased edges: the text colour over black, so red and green equal and blue below.
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        EXPECT_LE(std::abs(r - g), 1) << x << "," << y;
        EXPECT_LE(b, r) << x << "," << y;
        ++blended;
      }
    }
  }
  EXPECT_GT(full, 150) << "bold stems in full colour";
  EXPECT_GT(blended, 50) << "anti-aliased edges";
}

TEST_F(CairoTextTest, ADirtyRectangleClipsTheGlyphs) {
  Form form(CreditForm(Alignment::Left, "Present by tavrel"));
  form.Load();
  const SoftwareCanvas whole = Paint(form, {0, 0, kCanvasW, kCanvasH});
  const std::uint32_t untouched = Bgra(1, 2, 3);
  // The left part of the box, splitting the line between glyphs or through one.
  for (const RectPx& dirty : {RectPx{0, 0, 90, kCanvasH}, RectPx{0, 0, 97, 30}, RectPx{60, 25, 100, 35}}) {
    SCOPED_TRACE(::testing::Message() << dirty.left << "," << dirty.top << " " << dirty.width << "x" << dirty.height);
    const SoftwareCanvas part = Paint(form, dirty, untouched);
    for (int y = 0; y < kCanvasH; ++y) {
      for (int x = 0; x < kCanvasW; ++x) {
        const bool inside = x >= dirty.left && x < dirty.left + dirty.width && y >= dirty.top && y < dirty.top + dirty.height;
        ASSERT_EQ(part.At(x, y), inside ? whole.At(x, y) : untouched) << x << "," << y;
      }
    }
  }
}

// The columns that hold lit pixels of the text area: first and last.
std::pair<int, int> LitColumns(const SoftwareCanvas& canvas, const RectPx& area) {
  int first = -1, last = -1;
  for (int x = area.left; x < area.left + area.width; ++x) {
    for (int y = area.top; y < area.top + area.height; ++y) {
      if (canvas.At(x, y) == kBack) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  return {first, last};
}

TEST_F(CairoTextTest, AlignmentPlacesTheLine) {
  struct Case {
    const char* name;
    Alignment alignment;
  };
  for (const Case& c : {Case{"left", Alignment::Left}, Case{"centre", Alignment::Center}, Case{"right", Alignment::Right}}) {
    SCOPED_TRACE(c.name);
    Form form(CreditForm(c.alignment, "tavrel"));
    form.Load();
    const RectPx area = Area(form);
    const auto [first, last] = LitColumns(Paint(form, {0, 0, kCanvasW, kCanvasH}), area);
    ASSERT_GE(first, 0) << "nothing drawn";
    const int leftGap = first - area.left, rightGap = area.left + area.width - 1 - last;
    switch (c.alignment) {
      case Alignment::Left: EXPECT_LE(leftGap, 2); EXPECT_GT(rightGap, 40); break;
      case Alignment::Right: EXPECT_LE(rightGap, 3); EXPECT_GT(leftGap, 40); break;
      case Alignment::Center: EXPECT_NEAR(leftGap, rightGap, 3); break;
    }
  }
}

TEST_F(CairoTextTest, ALongLineStopsAtTheTextArea) {
  Form form(CreditForm(Alignment::Left, std::string(80, 'W')));
  form.Load();
  const SoftwareCanvas canvas = Paint(form, {0, 0, kCanvasW, kCanvasH});
  const RectPx area = Area(form);
  const auto [first, last] = LitColumns(canvas, area);
  EXPECT_EQ(last, area.left + area.width - 1) << "the line runs to the area's edge";
  for (int y = 0; y < kCanvasH; ++y) {
    for (int x = 20 + 169; x < kCanvasW; ++x) ASSERT_EQ(canvas.At(x, y), kBack) << x << "," << y;
  }
}

TEST_F(CairoTextTest, TextThatIsNotUtf8OrEmptyDrawsNoGlyph) {
  for (const std::string& text : {std::string("\xff\xfe bad"), std::string(), std::string("\n")}) {
    Form form(CreditForm(Alignment::Left, text));
    form.Load();
    const SoftwareCanvas canvas = Paint(form, {0, 0, kCanvasW, kCanvasH});
    const RectPx area = Area(form);
    EXPECT_EQ(LitColumns(canvas, area).first, -1);
  }
}

TEST_F(CairoTextTest, ALineIsDrawnOnceAndServesEveryPaintAsAFreshDrawingWould) {
  struct Case {
    const char* name;
    Alignment alignment;
    const char* text;
  };
  // A line wider than its area starts before it.
  for (const Case& c : {Case{"left", Alignment::Left, "Present by tavrel"}, Case{"centre", Alignment::Center, "tavrel"},
                        Case{"right", Alignment::Right, "tavrel"},
                        Case{"centre, too wide", Alignment::Center, "Present by tavrel, Present by tavrel"}}) {
    SCOPED_TRACE(c.name);
    const FormSpec spec = CreditForm(c.alignment, c.text);
    Form form(spec);
    form.Load();
    CairoTextPainter kept;
    SoftwareCanvas first(kCanvasW, kCanvasH, kBack);
    PaintForm(form, platform_.Screen(), {0, 0, kCanvasW, kCanvasH}, first, &kept);
    ASSERT_EQ(kept.LinesDrawn(), 1);
    // Other places, partly off the canvas too, and a dirty rectangle through the line.
    const struct {
      float left, top;
      RectPx dirty;
    } places[] = {{35 * kTpp, 20 * kTpp, {0, 0, kCanvasW, kCanvasH}},
                  {-90 * kTpp, 5 * kTpp, {0, 0, kCanvasW, kCanvasH}},
                  {110 * kTpp, 30 * kTpp, {0, 0, kCanvasW, kCanvasH}},
                  {60 * kTpp, 30 * kTpp, {70, 0, 60, kCanvasH}}};
    for (const auto& place : places) {
      SCOPED_TRACE(::testing::Message() << "at " << place.left / kTpp << "," << place.top / kTpp);
      form.At(0).SetLeft(place.left);
      form.At(0).SetTop(place.top);
      SoftwareCanvas again(kCanvasW, kCanvasH, kBack), fresh(kCanvasW, kCanvasH, kBack);
      PaintForm(form, platform_.Screen(), place.dirty, again, &kept);
      CairoTextPainter painter;
      PaintForm(form, platform_.Screen(), place.dirty, fresh, &painter);
      ASSERT_EQ(again.Pixels(), fresh.Pixels());
    }
    EXPECT_EQ(kept.LinesDrawn(), 1) << "drawn again";

    // Another size, or another colour, is another line, drawn once too.
    SoftwareCanvas larger(kCanvasW, kCanvasH, kBack);
    const ScreenMetrics denser{kCanvasW * 10.0f, kCanvasH * 10.0f, 10, 10};
    PaintForm(form, denser, {0, 0, kCanvasW, kCanvasH}, larger, &kept);
    PaintForm(form, denser, {0, 0, kCanvasW, kCanvasH}, larger, &kept);
    EXPECT_EQ(kept.LinesDrawn(), 2);
    FormSpec red = spec;
    red.elements[0].foreColor = {255, 0, 0};
    Form other(red);
    form.Unload();  // one full-screen form at a time
    other.Load();
    ASSERT_TRUE(other.IsLoaded());
    PaintForm(other, platform_.Screen(), {0, 0, kCanvasW, kCanvasH}, larger, &kept);
    EXPECT_EQ(kept.LinesDrawn(), 3);
  }
}

TEST_F(CairoTextTest, ALargeTextAreaKeepsOnlyThePixelsAroundItsLine) {
  FormSpec spec = CreditForm(Alignment::Center, "tavrel");
  spec.elements[0].bounds = {0, 0, 1000 * kTpp, 400 * kTpp};
  Form form(spec);
  form.Load();
  SoftwareCanvas canvas(RectPx{0, 0, 1000, 400}, kBack);
  PaintForm(form, platform_.Screen(), canvas.Bounds(), canvas, &text_);
  EXPECT_GT(LitColumns(canvas, Area(form)).first, 400) << "the line, centred";
  EXPECT_GT(text_.KeptPixels(), 0);
  EXPECT_LT(text_.KeptPixels(), 1000L * 400 / 50);
}

// The files under a fonts folder that the process has mapped.
std::vector<std::string> MappedFontFiles() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> fonts;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/fonts/") != std::string::npos) fonts.push_back(line.substr(line.find('/')));
  }
  return fonts;
}

// The fonts are loaded by a child process that draws the line, which is gone (reaped) once
// the line is drawn.
TEST_F(CairoTextTest, NoFontStaysLoadedAndNoProcessIsLeftOnceTheLineIsDrawn) {
  Form form(CreditForm(Alignment::Left, "Present by tavrel"));
  form.Load();
  const SoftwareCanvas canvas = Paint(form, {0, 0, kCanvasW, kCanvasH});
  ASSERT_GE(LitColumns(canvas, Area(form)).first, 0);
  EXPECT_EQ(MappedFontFiles(), std::vector<std::string>{});
  EXPECT_FALSE(text_.FamilyFor(kCreditFont).empty());
  EXPECT_EQ(MappedFontFiles(), std::vector<std::string>{});
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child left to reap";
  EXPECT_EQ(errno, ECHILD);
}

// fonts-ipafont-gothic is among the project's packages: the layout's face is not installed on
// Linux, and IPA P Gothic is the first installed Japanese face.
TEST_F(CairoTextTest, AMissingFaceFallsBackToAnInstalledJapaneseFace) {
  EXPECT_EQ(text_.FamilyFor(kCreditFont), "IPAPGothic");
  EXPECT_EQ(text_.FamilyFor({"DejaVu Sans", 9, 400, false, kDefaultCharset}), "DejaVu Sans");
}

}  // namespace
}  // namespace toddle::host
