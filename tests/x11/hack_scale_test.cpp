// The hack at the desktop's display scale: the Xft.dpi resource read as desktops set it, and
// on a 3840x2160 screen at 192 DPI the intro and the sprite at twice their designed size, the
// sprite's pixels a render at twice the pixels; the settings tool's small preview at that scale.
// clang-format off
#include <gtest/gtest.h>
#include "rig.h"
#include "backends/x11/desktop_dpi.h"
// clang-format on

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace toddle::x11test {
namespace {

TEST(DesktopDpi, ReadFromTheResourceDatabase) {
  struct Case {
    const char* resources;
    int dpi;
  };
  const Case cases[] = {
      {nullptr, 96},
      {"", 96},
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size: 48\nXft.antialias: 1\nXft.dpi: 144\n", 144},
      {"Xft.dpi: 120.6\n", 121},
      {"*dpi: 168\n", 168},                  // a wildcard binding matches too
      {"Xft.dpi: big\n", 96},
      {"Xft.dpi: 0\n", 96},
      {"Xft.dpi: -192\n", 96},
      {"Xft.dpi: 1e30\n", 96},
      {"Xft.dpi: nan\n", 96},
      {"Xft.dpi:\n", 96},
      {"Xft.dpix: 192\nxft.dpi: 192\n", 96},  // other names, and the case matters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x11::DpiFromResources(c.resources), c.dpi) << (c.resources ? c.resources : "(none)");
  }
}

bool IsCredit(std::uint32_t p) { return p == 0xFFFFC0; }

// The desktop's resources as a desktop sets them on the root window, here its Xft.dpi.
void SetResources(Display* d, const std::string& resources) {
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(d, False);
}
bool Lit(std::uint32_t p) { return p != 0; }

class HackAtDoubleScaleTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 3840, kHeight = 2160;
  HackAtDoubleScaleTest() : server_(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24") {}
  XServer server_;
};

TEST_F(HackAtDoubleScaleTest, IntroAndSpriteAreTwiceTheirDesignedSize) {
  ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
  Display* d = server_.Connection();
  SetResources(d, "Xft.dpi:\t192\n");  // a desktop at 200 %
  TempDir dir;
  Process hack({HackPath(), "--root"}, Process::Setup{{"DISPLAY=" + server_.Name()}, false, dir.Path() + "/out.txt"});
  ASSERT_TRUE(hack.Started());
  const Window root = DefaultRootWindow(d);

  // The intro: exactly what the painter draws at 192 DPI, and its credit line and title twice
  // as wide as at 96 DPI on a screen of half the pixels, centred.
  const Frame expected = ExpectedSaver(kWidth, kHeight, 1, 192);
  Frame seen;
  ASSERT_TRUE(WaitFor([&] { return Differences(seen = Grab(d, root), expected) == 0; }, 20s))
      << Differences(seen, expected) << " pixels differ from the intro at 192 DPI";
  SavePng(seen, ::testing::TempDir() + "/hack_192dpi_intro.png");
  const Frame designed = ExpectedSaver(kWidth / 2, kHeight / 2, 1, 96);
  const Box credit = Bounds(seen, 0, IsCredit), credit1 = Bounds(designed, 0, IsCredit);
  const Box title = Bounds(seen, credit.top + credit.height, Lit);
  const Box title1 = Bounds(designed, credit1.top + credit1.height, Lit);
  ASSERT_GT(credit1.width, 0);
  ASSERT_GT(title1.width, 0);
  EXPECT_NEAR(credit.width, 2 * credit1.width, 2);
  EXPECT_NEAR(credit.height, 2 * credit1.height, 2);
  EXPECT_NEAR(title.width, 2 * title1.width, 2);
  EXPECT_NEAR(title.left + title.width / 2.0, kWidth / 2.0, 1.5);
  EXPECT_NEAR(credit.left + credit.width / 2.0, kWidth / 2.0, 1.5);

  // The walking sprite: one of the renders at twice the pixels, 1:1.
  Box box{};
  std::string picture;
  EXPECT_TRUE(WaitFor(
      [&] {
        seen = Grab(d, root);
        picture = SpritePicture(seen, &box, 2);
        return !picture.empty() && box.width == 178 && box.height == 198;
      },
      45s))
      << "last seen: " << (picture.empty() ? "no frame picture" : picture) << " in a " << box.width << "x"
      << box.height << " box";
  SavePng(seen, ::testing::TempDir() + "/hack_192dpi_walking.png");
  EXPECT_FALSE(hack.Ended());
}

// The daemon's settings tool shows the hack in a small preview window; at 192 DPI it draws
// there what the painter draws for that window at that scale.
TEST_F(HackAtDoubleScaleTest, PreviewWindowAtTheScale) {
  ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
  Display* d = server_.Connection();
  SetResources(d, "Xft.dpi: 192\n");
  const int s = DefaultScreen(d);
  const Window preview = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, WhitePixel(d, s), WhitePixel(d, s));
  XMapWindow(d, preview);
  XSync(d, False);
  TempDir dir;
  Process hack({HackPath(), "--root", "--window-id", std::to_string(preview)},
               Process::Setup{{"DISPLAY=" + server_.Name()}, false, dir.Path() + "/out.txt"});
  ASSERT_TRUE(hack.Started());
  const Frame expected = ExpectedSaver(320, 240, 1, 192);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = Grab(d, preview), expected) == 0; }, 20s))
      << Differences(seen, expected) << " pixels differ from the intro at 192 DPI";
  EXPECT_GT(Bounds(seen, 0, Lit).width, 100) << "the intro is missing";
  EXPECT_FALSE(hack.Ended());
}

}  // namespace
}  // namespace toddle::x11test
