// The mapping of form rectangles to a scaled display, and the render chosen per scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/display_scale.h"

namespace toddle::model {
namespace {

struct ScaleCase {
  const char* name;
  int dpi;
  float factor;  // display pixels per design pixel
  int render;    // the render drawn from, with 1x and 2x built in
};

class DisplayScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// A row of boxes side by side on the form, of awkward widths (whole and half design pixels,
// odd twips), each starting where the last one ends: on the display they still touch exactly,
// and each is the designed size times the scale, within a pixel.
TEST_P(DisplayScaleTest, NeighboursStayNeighboursAndSizesScale) {
  const ScaleCase& c = GetParam();
  const float widths[] = {1335, 7.5, 15, 22.5, 2475, 1, 2535, 13, 29.5, 4680};
  float left = 120;
  RectPx previous{};
  bool first = true;
  for (float w : widths) {
    const RectF box{left, 2760, w, 420};
    const RectPx px = ToDisplay(box, c.dpi);
    if (!first) {
      EXPECT_EQ(px.left, previous.left + previous.width) << "gap or overlap before the box of " << w << " twips";
    }
    EXPECT_NEAR(px.width, w / 15.0f * c.factor, 1.0f) << w << " twips";
    EXPECT_NEAR(px.height, 28 * c.factor, 1.0f);
    previous = px;
    first = false;
    left += w;
  }
}

TEST_P(DisplayScaleTest, ChoosesTheRenderAtOrAboveTheScale) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(RenderScaleFor(c.dpi, {1, 2}), c.render);
}

TEST_P(DisplayScaleTest, DisplayPixelsBackToTheModelsPixels) {
  const ScaleCase& c = GetParam();
  // A pane of 300 x 225 display pixels is so many design pixels, and back to the same pixels.
  const double w = ToDesignPixels(300, c.dpi), h = ToDesignPixels(225, c.dpi);
  EXPECT_DOUBLE_EQ(w, 300 / c.factor);
  const RectPx back = ToDisplay({0, 0, static_cast<float>(w * 15), static_cast<float>(h * 15)}, c.dpi);
  EXPECT_EQ(back, (RectPx{0, 0, 300, 225}));
}

INSTANTIATE_TEST_SUITE_P(Scales, DisplayScaleTest,
                         ::testing::Values(ScaleCase{"Percent100", 96, 1.0f, 1}, ScaleCase{"Percent125", 120, 1.25f, 2},
                                           ScaleCase{"Percent150", 144, 1.5f, 2}, ScaleCase{"Percent200", 192, 2.0f, 2},
                                           ScaleCase{"Percent300", 288, 3.0f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderChoice, PrefersTheSmallestRenderAtOrAbove) {
  EXPECT_EQ(RenderScaleFor(96, {1, 2, 3}), 1);
  EXPECT_EQ(RenderScaleFor(97, {1, 2, 3}), 2);
  EXPECT_EQ(RenderScaleFor(240, {1, 2, 3}), 3);
  EXPECT_EQ(RenderScaleFor(400, {1, 2, 3}), 3);  // above them all: the largest
  EXPECT_EQ(RenderScaleFor(72, {1, 2}), 1);
}

}  // namespace
}  // namespace toddle::model
