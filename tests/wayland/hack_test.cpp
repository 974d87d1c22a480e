// The hack on a real compositor, a headless sway of each test's own: it covers every output
// with a fullscreen toplevel, black but for the saver on the first output (the intro pixel for
// pixel as the software painter draws it, then the walking sprite), and covers an output that
// comes while it runs; at output scale 2 it draws at twice the pixels from the renders at twice
// the size, and follows the scale when it changes; the pointer is hidden over it; a key, a
// click or the third pointer movement ends it (two do not), and so do SIGTERM, SIGINT, the
// compositor closing its toplevel and the compositor's end, always with status 0 and nothing
// left; a Wayland session wins over an X display unless the X11 daemon's window is named.
#include <gtest/gtest.h>
#include <rfb/keysym.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "session.h"

namespace toddle::waylandtest {
namespace {

Frame Solid(int width, int height, std::uint32_t colour) {
  return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

// The hack run in a session, its standard output and error kept in a file of the session's.
struct Hack {
  explicit Hack(Sway& sway, std::vector<std::string> args = {}, const std::vector<std::string>& env = {})
      : output(sway.Dir() + "/hack.txt") {
    args.insert(args.begin(), sway.Hack());
    process = sway.Start(args, env, output);
  }
  std::string Output() const { return ReadText(output); }
  pid_t Pid() const { return process->Pid(); }

  std::string output;
  std::unique_ptr<Process> process;
};

// Waits until an output at `scale` shows exactly `intro` (ExpectedSaver at its size and scale,
// made before the hack starts: the intro lasts three seconds).
::testing::AssertionResult ShowsIntro(Sway& sway, const std::string& output, const Frame& intro, int scale = 1,
                                      Frame* shown = nullptr) {
  Frame seen;
  if (WaitFor([&] { return Differences(seen = sway.Shot(output, scale), intro) == 0; }, 20s)) {
    if (shown) *shown = seen;
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << Differences(seen, intro) << " pixels of " << output
                                       << " differ from the intro at " << intro.width << "x" << intro.height
                                       << " and scale " << scale;
}

// Waits until the sprite has shown at least two frame pictures in three places or sizes (a
// walk, an approach that grows it, or a wave), each exactly a frame picture on black.
::testing::AssertionResult Walks(Sway& sway, const std::string& output, int scale = 1) {
  std::set<std::string> frames;
  std::set<std::pair<int, int>> places;
  WaitFor(
      [&] {
        Box box{};
        const std::string picture = SpritePicture(sway.Shot(output, scale), &box, scale);
        if (!picture.empty()) {
          frames.insert(picture);
          places.insert({box.left, box.width});
        }
        return frames.size() >= 2 && places.size() >= 3;
      },
      30s);
  if (frames.size() >= 2 && places.size() >= 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "on " << output << ": " << frames.size() << " frame pictures in "
                                       << places.size() << " places and sizes";
}

// Whether every view of the process is fullscreen.
bool AllFullscreen(const std::vector<nlohmann::json>& views) {
  for (const nlohmann::json& v : views) {
    if (v.value("fullscreen_mode", 0) != 1) return false;
  }
  return !views.empty();
}

// --- What it shows ---------------------------------------------------------------------------

TEST(WaylandHackTest, IntroThenTheSpriteWalkingThroughItsFrames) {
  Sway sway("1280x720");
  ASSERT_TRUE(sway.Running());
  const Frame expected = ExpectedSaver(1280, 720, 1);
  Hack hack(sway);
  Frame intro;
  ASSERT_TRUE(ShowsIntro(sway, "HEADLESS-1", expected, 1, &intro));
  SavePng(intro, ::testing::TempDir() + "/wayland_intro.png");
  // The credit line's glyphs, not only its box.
  EXPECT_GT(LitPixels(intro, CreditTextArea(1280, 720)), 100);
  const auto views = sway.ViewsOf(hack.Pid());
  EXPECT_EQ(views.size(), 1u);
  EXPECT_TRUE(AllFullscreen(views));

  EXPECT_TRUE(Walks(sway, "HEADLESS-1"));
  EXPECT_FALSE(hack.process->Ended()) << hack.Output();
}

TEST(WaylandHackTest, CoversEveryOutputWithTheSaverOnTheFirst) {
  Sway sway("1280x720");
  ASSERT_TRUE(sway.Running());
  ASSERT_TRUE(sway.Command("create_output"));
  ASSERT_TRUE(sway.Command("output HEADLESS-2 resolution 800x600 position 1280 0"));
  const Frame intro = ExpectedSaver(1280, 720, 1);
  Hack hack(sway);

  // The first output the compositor announces (the one it started with) shows the saver; the
  // other is black, where sway's background is grey.
  ASSERT_TRUE(ShowsIntro(sway, "HEADLESS-1", intro));
  const Frame black = Solid(800, 600, 0);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = sway.Shot("HEADLESS-2"), black) == 0; }, 20s))
      << Differences(seen, black) << " pixels of the second output are not black";
  const auto views = sway.ViewsOf(hack.Pid());
  EXPECT_EQ(views.size(), 2u);
  EXPECT_TRUE(AllFullscreen(views));

  EXPECT_TRUE(Walks(sway, "HEADLESS-1"));
  EXPECT_EQ(Differences(sway.Shot("HEADLESS-2"), black), 0) << "the second output is not black while it walks";
  EXPECT_FALSE(hack.process->Ended()) << hack.Output();
}

// (An output that goes cannot be shown here: sway 1.7 keeps a disabled output's wl_output, and
// its headless outputs cannot be unplugged; outputs_test.cpp unplugs those of a nested sway.)
TEST(WaylandHackTest, CoversAnOutputThatComesWhileItRuns) {
  Sway sway("1280x720");
  ASSERT_TRUE(sway.Running());
  const Frame intro = ExpectedSaver(1280, 720, 1);
  Hack hack(sway);
  ASSERT_TRUE(ShowsIntro(sway, "HEADLESS-1", intro));

  ASSERT_TRUE(sway.Command("create_output"));
  ASSERT_TRUE(sway.Command("output HEADLESS-2 resolution 800x600 position 1280 0"));
  const Frame black = Solid(800, 600, 0);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = sway.Shot("HEADLESS-2"), black) == 0; }, 20s))
      << Differences(seen, black) << " pixels of the new output are not black";
  const auto views = sway.ViewsOf(hack.Pid());
  EXPECT_EQ(views.size(), 2u);
  EXPECT_TRUE(AllFullscreen(views));
  // The saver stays on the first output.
  EXPECT_TRUE(Walks(sway, "HEADLESS-1"));
  EXPECT_EQ(Differences(sway.Shot("HEADLESS-2"), black), 0) << "the new output is not black while it walks";
  EXPECT_FALSE(hack.process->Ended()) << hack.Output();
}

// --- Display scale -----------------------------------------------------------------------------

bool IsCredit(std::uint32_t p) { return p == 0xFFFFC0; }
bool Lit(std::uint32_t p) { return p != 0; }

// Waits until the sprite shows a frame picture of `scale` 1:1, the walking frames' size.
::testing::AssertionResult SpriteAtScale(Sway& sway, int scale) {
  Box box{};
  std::string picture;
  if (WaitFor(
          [&] {
            picture = SpritePicture(sway.Shot("HEADLESS-1", scale), &box, scale);
            return !picture.empty() && box.width == 89 * scale && box.height == 99 * scale;
          },
          45s)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "last seen at scale " << scale << ": "
                                       << (picture.empty() ? "no frame picture" : picture) << " in a " << box.width
                                       << "x" << box.height << " box";
}

TEST(WaylandHackTest, AtOutputScaleTwoDrawsTwiceThePixelsFromTheRendersAndFollowsAChange) {
  constexpr int kWidth = 2560, kHeight = 1440;
  Sway sway(std::to_string(kWidth) + "x" + std::to_string(kHeight));
  ASSERT_TRUE(sway.Running());
  ASSERT_TRUE(sway.Command("output HEADLESS-1 scale 2"));
  const Frame intro = ExpectedSaver(kWidth, kHeight, 1, 192);
  Hack hack(sway);

  // The intro: exactly what the painter draws at 192 DPI, its credit line and title twice as
  // large as at scale 1 on an output of half the pixels, centred.
  Frame seen;
  ASSERT_TRUE(ShowsIntro(sway, "HEADLESS-1", intro, 2, &seen));
  SavePng(seen, ::testing::TempDir() + "/wayland_scale2_intro.png");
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

  // The walking sprite: a render at twice the pixels, 1:1.
  EXPECT_TRUE(SpriteAtScale(sway, 2));
  // Back to scale 1: the designed pictures, 1:1, on an output now twice as wide in its units.
  ASSERT_TRUE(sway.Command("output HEADLESS-1 scale 1"));
  EXPECT_TRUE(SpriteAtScale(sway, 1));
  EXPECT_FALSE(hack.process->Ended()) << hack.Output();
}

// --- Which display system it uses ----------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  std::vector<std::string> args, env;
  bool wayland;  // shows on the session's output, else ends (there is no X display)
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class WaylandHackChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(WaylandHackChoiceTest, TakesTheWaylandSessionUnlessTheX11DaemonRunsIt) {
  Sway sway("640x480");
  ASSERT_TRUE(sway.Running());
  const Frame intro = ExpectedSaver(640, 480, 1);
  Hack hack(sway, GetParam().args, GetParam().env);
  if (GetParam().wayland) {
    EXPECT_TRUE(ShowsIntro(sway, "HEADLESS-1", intro)) << hack.Output();
    hack.process->Signal(SIGTERM);
    EXPECT_EQ(hack.process->ExitStatus(20s), 0);
  } else {
    // On X11, with no X display: one line on standard error and status 1.
    EXPECT_EQ(hack.process->ExitStatus(20s), 1) << hack.Output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, WaylandHackChoiceTest,
    ::testing::Values(ChoiceCase{"AnXDisplayNamedToo", {}, {"DISPLAY=:32000"}, true},
                      ChoiceCase{"TheDaemonsWindowNamed", {}, {"XSCREENSAVER_WINDOW=0x200001"}, false},
                      ChoiceCase{"WaylandAskedForDespiteTheDaemonsWindow", {"--wayland"},
                                 {"XSCREENSAVER_WINDOW=0x200001"}, true},
                      ChoiceCase{"X11AskedFor", {"--x11"}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- How it ends -----------------------------------------------------------------------------------

enum class End { Key, Click, PointerMoves, Sigterm, Sigint, ToplevelClosed, CompositorEnds };
struct EndCase {
  const char* name;
  End end;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class WaylandHackEndTest : public ::testing::TestWithParam<EndCase> {
 protected:
  static constexpr int kWidth = 800, kHeight = 600;
  WaylandHackEndTest() : sway_(std::to_string(kWidth) + "x" + std::to_string(kHeight)) {}

  // The pointer's corner of the output, where its image shows unless a surface hides it.
  static Box PointerCorner() { return {0, 0, 32, 32}; }

  Sway sway_;
};

TEST_P(WaylandHackEndTest, EndsWithStatusZeroAndNothingLeft) {
  ASSERT_TRUE(sway_.Running());
  Vnc vnc(sway_);
  ASSERT_TRUE(vnc.Connected());
  // The pointer rests at 0, 0 before the hack starts, so that its arrival over the hack's
  // surface is no movement; its image shows there over sway's background.
  ASSERT_TRUE(sway_.Command("seat seat0 cursor set 0 0"));
  Frame seen;
  ASSERT_TRUE(WaitFor(
      [&] { return PixelsOtherThan(seen = sway_.Shot("HEADLESS-1"), PointerCorner(), kSwayBackground) > 0; }, 20s))
      << "no pointer image at the output's corner";

  Hack hack(sway_);
  ASSERT_TRUE(WaitFor([&] { return ShowsTheSaver(sway_.Shot("HEADLESS-1")); }, 20s)) << "no saver; " << hack.Output();
  // sway tells a surface shown under a resting pointer that the pointer is over it only when the
  // client answers its configure at once; a warp to the same place tells it in any case.
  ASSERT_TRUE(sway_.Command("seat seat0 cursor set 0 0"));
  // The pointer is hidden over the saver.
  EXPECT_TRUE(WaitFor([&] { return LitPixels(seen = sway_.Shot("HEADLESS-1"), PointerCorner()) == 0; }, 20s))
      << LitPixels(seen, PointerCorner()) << " pixels of the pointer's image show over the saver";
  // sway may show the saver a moment before it gives it the keyboard.
  ASSERT_TRUE(WaitFor([&] { return sway_.HasFocus(hack.Pid()); }, 20s)) << "the hack never has the keyboard";
  ASSERT_EQ(ProcessesOf(sway_.Hack()).size(), 1u);
  ASSERT_FALSE(hack.process->Ended()) << hack.Output();

  switch (GetParam().end) {
    case End::Key: ASSERT_TRUE(vnc.PressKey(XK_a)); break;
    case End::Click: ASSERT_TRUE(vnc.Click(1)); break;
    case End::PointerMoves:
      // Two changes of the pointer's place (and a move to where it already is) leave it
      // running; the third ends it.
      ASSERT_TRUE(vnc.MovePointer(100, 100));
      ASSERT_TRUE(vnc.MovePointer(200, 150));
      ASSERT_TRUE(vnc.MovePointer(200, 150));
      EXPECT_FALSE(hack.process->ExitStatus(1s).has_value()) << "ended before the third movement";
      ASSERT_TRUE(vnc.MovePointer(300, 200));
      break;
    case End::Sigterm: hack.process->Signal(SIGTERM); break;
    case End::Sigint: hack.process->Signal(SIGINT); break;
    case End::ToplevelClosed:
      // What a window manager's close binding does: the toplevel is asked to close.
      ASSERT_TRUE(sway_.Command("[pid=" + std::to_string(hack.Pid()) + "] kill"));
      break;
    case End::CompositorEnds: ASSERT_TRUE(sway_.Stop()); break;
  }
  EXPECT_EQ(hack.process->ExitStatus(20s), 0) << "killed by signal " << hack.process->KilledBy() << "; "
                                              << hack.Output();
  EXPECT_EQ(hack.Output(), "");
  EXPECT_TRUE(ProcessesOf(sway_.Hack()).empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, WaylandHackEndTest,
                         ::testing::Values(EndCase{"Key", End::Key}, EndCase{"Click", End::Click},
                                           EndCase{"ThirdPointerMovement", End::PointerMoves},
                                           EndCase{"Sigterm", End::Sigterm}, EndCase{"Sigint", End::Sigint},
                                           EndCase{"ToplevelClosed", End::ToplevelClosed},
                                           EndCase{"CompositorEnds", End::CompositorEnds}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::waylandtest
