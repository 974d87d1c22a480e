// A Wayland surface's scale in 120ths: the DPI the window draws at, buffer and logical sizes,
// and boxes whose corners lie on both pixel grids, so that a subsurface placed in logical
// pixels shows its buffer exactly where it was painted.
#include <gtest/gtest.h>

#include "backends/wayland/surface_scale.h"

namespace toddle::wayland {
namespace {

using model::RectPx;

struct ScaleCase {
  const char* name;
  int n120;
  int dpi;
  long long logical, buffer;  // a length that agrees on both grids
  int bufferStep, logicalStep;
};

const ScaleCase kScales[] = {
    {"100", 120, 96, 1280, 1280, 1, 1},  {"125", 150, 120, 1024, 1280, 5, 4},
    {"150", 180, 144, 1280, 1920, 3, 2}, {"200", 240, 192, 1280, 2560, 2, 1},
    {"175", 210, 168, 1280, 2240, 7, 4},
};

class Scales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scales, SayTheDpiAndLengthsOnBothGrids) {
  const ScaleCase& c = GetParam();
  const SurfaceScale s = SurfaceScale::Of120(c.n120);
  EXPECT_EQ(s.Dpi(), c.dpi);
  EXPECT_EQ(s.ToBuffer(c.logical), c.buffer);
  EXPECT_EQ(s.ToLogical(c.buffer), c.logical);
  EXPECT_EQ(s.BufferStep(), c.bufferStep);
  EXPECT_EQ(s.LogicalStep(), c.logicalStep);
}

TEST_P(Scales, AlignedBoxesHoldTheBoxAndLieOnBothGrids) {
  const SurfaceScale s = SurfaceScale::Of120(GetParam().n120);
  const RectPx window{0, 0, 1921, 1081};  // edges off the grid at every scale above 100 %
  const RectPx boxes[] = {{0, 0, 1, 1}, {7, 11, 89, 99}, {640, 400, 133, 148}, {1, 1, 1919, 1079},
                          {1900, 1060, 21, 21}};
  for (const RectPx& box : boxes) {
    SCOPED_TRACE(::testing::Message() << box.left << "," << box.top << " " << box.width << "x" << box.height);
    const RectPx a = AlignedBox(box, s, window);
    EXPECT_EQ(model::Intersect(a, box), box);
    EXPECT_EQ(a.left % s.BufferStep(), 0);
    EXPECT_EQ(a.top % s.BufferStep(), 0);
    // The corner in logical pixels is exact: back in buffer pixels it is the same place.
    EXPECT_EQ(s.ToBuffer(s.ToLogical(a.left)), a.left);
    EXPECT_EQ(s.ToBuffer(s.ToLogical(a.top)), a.top);
    // Its far edges are on the grid too, unless they are the window's.
    if (model::RightEdge(a) != model::RightEdge(window)) {
      EXPECT_EQ(a.width % s.BufferStep(), 0);
    }
    if (model::BottomEdge(a) != model::BottomEdge(window)) {
      EXPECT_EQ(a.height % s.BufferStep(), 0);
    }
    // No larger than it must be.
    EXPECT_LT(a.width, box.width + 2 * s.BufferStep());
    EXPECT_LT(a.height, box.height + 2 * s.BufferStep());
  }
  EXPECT_TRUE(model::IsEmpty(AlignedBox({}, s, window)));
}

INSTANTIATE_TEST_SUITE_P(Percent, Scales, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceScale, WhatACompositorMaySayIsKeptToWhatIsDrawn) {
  EXPECT_EQ(SurfaceScale::Of120(0).n120, SurfaceScale::kMin120);
  EXPECT_EQ(SurfaceScale::Of120(1LL << 40).n120, SurfaceScale::kMax120);
  EXPECT_TRUE(SurfaceScale::Whole(3).IsWhole());
  EXPECT_FALSE(SurfaceScale::Of120(180).IsWhole());
}

}  // namespace
}  // namespace toddle::wayland
