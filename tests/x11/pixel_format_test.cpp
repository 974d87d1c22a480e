// Which windows take the canvas's 32-bit pixels as they are: true colour with 32 bits a pixel
// and the canvas's channel layout. Any other format (24 bits a pixel at depth 24, other masks,
// other depths or classes) gets each pixel converted through the masks.
#include <gtest/gtest.h>
#include "backends/x11/window_presenter.h"

namespace toddle {
namespace {

struct FormatCase {
  const char* name;
  x11::PixelFormat format;
  bool direct;
};

class PixelFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PixelFormatTest, OnlyTheCanvasOwnLayoutGoesAsItIs) {
  EXPECT_EQ(x11::TakesCanvasPixels(GetParam().format), GetParam().direct);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PixelFormatTest,
    ::testing::Values(FormatCase{"Depth24In32Bits", {TrueColor, 24, 32, 0xFF0000, 0xFF00, 0xFF}, true},
                      FormatCase{"Depth32", {TrueColor, 32, 32, 0xFF0000, 0xFF00, 0xFF}, true},
                      FormatCase{"Depth24In24Bits", {TrueColor, 24, 24, 0xFF0000, 0xFF00, 0xFF}, false},
                      FormatCase{"Depth24UnknownBits", {TrueColor, 24, 0, 0xFF0000, 0xFF00, 0xFF}, false},
                      FormatCase{"BlueFirst", {TrueColor, 24, 32, 0xFF, 0xFF00, 0xFF0000}, false},
                      FormatCase{"Depth16", {TrueColor, 16, 16, 0xF800, 0x7E0, 0x1F}, false},
                      FormatCase{"Depth30", {TrueColor, 30, 32, 0x3FF00000, 0xFFC00, 0x3FF}, false},
                      FormatCase{"DirectColor", {DirectColor, 24, 32, 0xFF0000, 0xFF00, 0xFF}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle
