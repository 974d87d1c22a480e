// The labels' text from their renders: the saver's credit line shows its render 1:1 at 100 %
// and 200 % inside the border the painter draws, between and past the renders the 2x render
// made once for the scale (smoothed down, grown with hard edges), a dirty rectangle clips it,
// and text without a render (another text set at run time, a label of no render) leaves the
// box plain. Every label the software backends show has its renders built in, at the box's
// size and twice it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "backends/headless/headless_platform.h"
#include "model/drawing.h"
#include "model/form.h"
#include "program/preview/frm_saver.h"
#include "raster/picture_pixels.h"
#include "raster/pixel_picture.h"
#include "raster/rendered_picture.h"
#include "raster/rendered_text.h"
#include "raster/software_canvas.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

namespace toddle {
namespace {

using raster::Bgra;
using raster::PixelPicture;
using model::RectPx;

const std::uint32_t kBlack = Bgra(0, 0, 0);
const std::uint32_t kCreditColour = Bgra(255, 255, 192);

std::shared_ptr<const PixelPicture> CommittedRender(const std::string& file) {
  return headless::DecodePictureFile(std::string(TODDLE_PICTURES_DIR) + "/" + file, file);
}

// The saver on the headless model, its intro showing the credit line, painted at `dpi` on a
// screen large enough that nothing else meets the line.
struct Intro {
  explicit Intro(int dpi) : platform({1280 * 15.0f, 960 * 15.0f, 15, 15}) {
    platform.SetScreenPixels(1280 * dpi / 96, 960 * dpi / 96, 15);
    platform.SetDisplayDpi(dpi);
    platform.SetDecodePixels(true);
    platform.SetCommandLine(u"/s");
    run = std::make_unique<program::ProgramRun>();
    platform.TickTimers(run->program.sc2());
  }
  model::Element& Credit() { return run->program.sc2().Credit(); }
  RectPx Box() { return raster::PixelBox(Credit(), platform.PaintMetrics()); }
  RectPx Area() { return model::TextArea(Credit(), Box()); }

  headless::HeadlessPlatform platform;
  std::unique_ptr<program::ProgramRun> run;
};

// In the text area the frame holds `render` placed at the box's corner; the border line is in
// the text colour, and the pixels between it and the area are black.
void ExpectRenderInBox(const raster::SoftwareCanvas& frame, const RectPx& box, const RectPx& area,
                       const PixelPicture& render) {
  long wrong = 0, lit = 0;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) {
      const bool border = x == box.left || y == box.top || x == box.left + box.width - 1 || y == box.top + box.height - 1;
      const bool inArea = x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height;
      const std::uint32_t want =
          border ? kCreditColour
                 : inArea && x - box.left < render.WidthPx() && y - box.top < render.HeightPx() ? render.At(x - box.left, y - box.top)
                                                                                                 : kBlack;
      wrong += frame.At(x, y) != want;
      lit += inArea && frame.At(x, y) != kBlack;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of the box other than the render's";
  EXPECT_GT(lit, area.width * area.height / 10) << "hardly any text";
}

struct RenderScaleCase {
  const char* name;
  int dpi;
  const char* file;  // the render shown 1:1
};

class CreditAtRenderScale : public ::testing::TestWithParam<RenderScaleCase> {};

TEST_P(CreditAtRenderScale, IsItsRenderPixelForPixel) {
  const RenderScaleCase& c = GetParam();
  Intro intro(c.dpi);
  const auto render = CommittedRender(c.file);
  ASSERT_NE(render, nullptr);
  const RectPx box = intro.Box();
  ASSERT_EQ(render->WidthPx(), box.width);
  ASSERT_EQ(render->HeightPx(), box.height);
  ExpectRenderInBox(intro.platform.Frame(), box, intro.Area(), *render);
}

INSTANTIATE_TEST_SUITE_P(Saver, CreditAtRenderScale,
                         ::testing::Values(RenderScaleCase{"Percent100", 96, "sc2_Text1.gif"},
                                           RenderScaleCase{"Percent200", 192, "sc2_Text1_2x.gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 150 % the 2x render scaled down once (colours between the render's appear); at 300 %
// grown from it with hard edges (none but the render's).
TEST(CreditBetweenAndPastTheRenders, IsThe2xRenderMadeOnceForTheScale) {
  const auto render2x = CommittedRender("sc2_Text1_2x.gif");
  ASSERT_NE(render2x, nullptr);
  const std::set<std::uint32_t> renderColours(render2x->Pixels().begin(), render2x->Pixels().end());
  for (const int dpi : {144, 288}) {
    SCOPED_TRACE(dpi);
    Intro intro(dpi);
    const int w = static_cast<int>(std::lround(169.0 * dpi / 96)), h = static_cast<int>(std::lround(28.0 * dpi / 96));
    const auto scaled = raster::ResizePicture(*render2x, w, h);
    ASSERT_NE(scaled, nullptr);
    ExpectRenderInBox(intro.platform.Frame(), intro.Box(), intro.Area(), *scaled);
    int foreign = 0;
    for (std::uint32_t p : scaled->Pixels()) foreign += renderColours.count(p) == 0;
    if (dpi < 192) {
      EXPECT_GT(foreign, 0) << "no smoothing";
    } else {
      EXPECT_EQ(foreign, 0) << "colours the render does not have";
    }
  }
}

TEST(CreditLine, ADirtyRectangleClipsIt) {
  Intro intro(96);
  const model::Form& sc2 = intro.run->program.sc2();
  raster::RenderedTextPainter text;
  const RectPx box = intro.Box();
  raster::SoftwareCanvas whole(intro.platform.WindowWidth(), intro.platform.WindowHeight());
  raster::PaintForm(sc2, intro.platform.PaintMetrics(), intro.platform.WindowBox(), whole, &text, 96);
  const std::uint32_t untouched = Bgra(1, 2, 3);
  // Through the line between glyphs or through one, and across the box's corner.
  for (const RectPx& dirty : {RectPx{box.left, box.top, 90, box.height}, RectPx{box.left + 37, box.top + 5, 50, 12},
                              RectPx{box.left - 10, box.top - 10, 30, 20}}) {
    SCOPED_TRACE(::testing::Message() << dirty.left << "," << dirty.top << " " << dirty.width << "x" << dirty.height);
    raster::SoftwareCanvas part(intro.platform.WindowWidth(), intro.platform.WindowHeight(), untouched);
    raster::PaintForm(sc2, intro.platform.PaintMetrics(), dirty, part, &text, 96);
    long wrong = 0;
    for (int y = box.top - 12; y < box.top + box.height + 12; ++y) {
      for (int x = box.left - 12; x < box.left + box.width + 12; ++x) {
        const bool inside = x >= dirty.left && x < dirty.left + dirty.width && y >= dirty.top && y < dirty.top + dirty.height;
        wrong += part.At(x, y) != (inside ? whole.At(x, y) : untouched);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// How many pixels of the credit's text area are not black.
long LitInArea(Intro& intro) {
  const RectPx area = intro.Area();
  long lit = 0;
  for (int y = area.top; y < area.top + area.height; ++y) {
    for (int x = area.left; x < area.left + area.width; ++x) lit += intro.platform.Frame().At(x, y) != kBlack;
  }
  return lit;
}

// The renders show the stored text: once another text is set nothing shows in the box, and
// the stored text shows again when it comes back.
TEST(CreditLine, AnotherTextSetAtRunTimeShowsNoRender) {
  Intro intro(96);
  ASSERT_GT(LitInArea(intro), 0);
  intro.Credit().SetText("Present by someone else");
  intro.platform.PaintChanges();
  EXPECT_EQ(LitInArea(intro), 0);
  intro.Credit().SetText(intro.Credit().Spec().text);
  intro.platform.PaintChanges();
  EXPECT_GT(LitInArea(intro), 0);
}

TEST(RenderedText, ALabelWithoutARenderShowsItsBoxOnly) {
  headless::HeadlessPlatform platform({200 * 15.0f, 60 * 15.0f, 15, 15});
  model::FormSpec spec;
  spec.name = "norender";
  spec.bounds = {0, 0, 200 * 15.0f, 60 * 15.0f};
  spec.border = model::FormBorder::Borderless;
  spec.maximized = true;
  spec.elements = {model::Label("Label1", 10 * 15.0f, 10 * 15.0f, 150 * 15.0f, 30 * 15.0f)
                       .WithText("no render")
                       .Back({0, 0, 128})
                       .Fore({255, 255, 255})};
  model::Form form(spec);
  form.Load();
  raster::SoftwareCanvas canvas(200, 60);
  raster::RenderedTextPainter text;
  raster::PaintForm(form, platform.Screen(), {0, 0, 200, 60}, canvas, &text, 96);
  for (int y = 10; y < 40; ++y) {
    for (int x = 10; x < 160; ++x) ASSERT_EQ(canvas.At(x, y), Bgra(0, 0, 128)) << x << "," << y;
  }
}

// The build refuses a label without its renders; here, that each is the box's size at the
// designed pixels, and its 2x render twice that (else it would not be used).
TEST(RenderedText, EveryLabelShownHasBuiltInRendersOfItsBoxSize) {
  int labels = 0;
  for (const model::FormSpec& form : {program::Sc2Layout(), program::FrmSaverLayout(), program::DdrLayout()}) {
    for (const model::ElementSpec& e : form.elements) {
      if (!raster::ShownAsLabel(form, e)) continue;
      ++labels;
      const std::string file = raster::LabelRenderName(form.name, e.name);
      SCOPED_TRACE(file);
      const auto render = std::dynamic_pointer_cast<const raster::RenderedPicture>(raster::RenderedTextPainter::BuiltIn(file));
      ASSERT_NE(render, nullptr);
      const RectPx box = model::PixelBox(model::RectF{0, 0, e.bounds.width, e.bounds.height}, {0, 0, 15, 15});
      EXPECT_EQ(render->WidthPx(), box.width);
      EXPECT_EQ(render->HeightPx(), box.height);
      EXPECT_EQ(render->SourceScaleFor(192), 2) << "its 2x render is not used";
    }
  }
  EXPECT_GE(labels, 1) << "not even the saver's credit line";
}

}  // namespace
}  // namespace toddle
