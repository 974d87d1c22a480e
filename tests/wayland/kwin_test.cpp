// The hack on KDE Plasma's compositor, a KWin of each test's own on its virtual backend, with a
// desktop of one colour under the windows: the rig itself (a client's pixels in the screenshots,
// fake input reaching it), the saver covering every output (the intro pixel for pixel as the
// software painter draws it on the first, black on the other, then the walking sprite; at
// scale 1 and 2), the
// real swayidle starting it through KWin's idle protocol and a key ending it, and outputs
// switched off and on while it runs.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "kwin_session.h"
#include "probe.h"

namespace toddle::waylandtest {
namespace {

// The desktop's colour: what an output shows where no window of the hack covers it.
constexpr std::uint32_t kDesktop = 0x305878;

// Waits until the sprite on `output` has shown at least two frame pictures in three places or
// sizes, each exactly a frame picture on black (at `scale`, the renders at that scale).
::testing::AssertionResult Walks(KWin& kwin, const std::string& output, int scale = 1) {
  std::set<std::string> frames;
  std::set<std::pair<int, int>> places;
  WaitFor(
      [&] {
        Box box{};
        const std::string picture = SpritePicture(kwin.Shot(output), &box, scale);
        if (!picture.empty()) {
          frames.insert(picture);
          places.insert({box.left, box.width});
        }
        return frames.size() >= 2 && places.size() >= 3;
      },
      40s);
  if (frames.size() >= 2 && places.size() >= 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "on " << output << ": " << frames.size() << " frame pictures in "
                                       << places.size() << " places and sizes";
}

// Every output black but exactly one, which shows the saver (see session.h).
bool CoveredWithOneSaver(KWin& kwin, Seen& seen, std::string& animated) {
  return CoveredWithOneSaver(kwin.Outputs(), [&](const std::string& name) { return kwin.Shot(name); }, seen, animated);
}

// --- The rig ---------------------------------------------------------------------------------

// Without the hack: the desktop shows on both outputs, a client's pixels show exactly in the
// screenshot of its output, and fake input reaches it as pointer and keyboard events; so that a
// fault of the rig does not pass for one of the hack.
TEST(KWinRigTest, ScreenshotsShowAClientAndFakeInputReachesIt) {
  KWin kwin("640x480", 2);
  ASSERT_TRUE(kwin.Running());
  EXPECT_EQ(kwin.Outputs(), (std::vector<std::string>{"Virtual-0", "Virtual-1"}));
  Desktop desktop(kwin, kDesktop);
  EXPECT_TRUE(WaitFor([&] { return desktop.Shown(kwin); }, 20s)) << "the desktop does not show on both outputs";

  constexpr std::uint32_t kColour = 0x2050A0;
  Probe probe(kwin.Socket(), kColour);
  ASSERT_TRUE(probe.Connected());
  FakeInput input(kwin);
  ASSERT_TRUE(input.Connected());
  Frame seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        return probe.Dispatch() && probe.Shown() &&
               PixelsOtherThan(seen = kwin.Shot("Virtual-0"), {0, 0, 640, 480}, kColour) == 0;
      },
      30s))
      << PixelsOtherThan(seen, {0, 0, 640, 480}, kColour) << " pixels are not the client's in a " << seen.width
      << "x" << seen.height << " shot";
  // The other output still shows the desktop.
  EXPECT_EQ(PixelsOtherThan(seen = kwin.Shot("Virtual-1"), {0, 0, 640, 480}, kDesktop), 0);

  using Kind = Probe::Event::Kind;
  auto saw = [&](const std::function<bool(const Probe::Event&)>& wanted) {
    return WaitFor(
        [&] {
          probe.Dispatch();
          return std::any_of(probe.Events().begin(), probe.Events().end(), wanted);
        },
        20s);
  };
  ASSERT_TRUE(input.MovePointer(300, 200));
  EXPECT_TRUE(saw([](const Probe::Event& e) {
    return (e.kind == Kind::Enter || e.kind == Kind::Motion) && e.x == 300 && e.y == 200;
  }));
  ASSERT_TRUE(input.Click());
  EXPECT_TRUE(saw([](const Probe::Event& e) { return e.kind == Kind::Button && e.code == BTN_LEFT && !e.pressed; }));
  ASSERT_TRUE(input.PressKey(KEY_A));
  EXPECT_TRUE(saw([](const Probe::Event& e) { return e.kind == Kind::Key && e.code == KEY_A && !e.pressed; }));
}

// --- What the hack shows ---------------------------------------------------------------------

struct ScaleCase {
  const char* name;
  const char* scale;  // KWin's output scale
  int dpi;            // what the saver draws at: 96 times the scale
  int renders;        // the renders the sprite's frames are, 1 or 2; 0 at a scale between, where
                      // they are scaled to the DPI and no render is shown as it is
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class KWinHackTest : public ::testing::TestWithParam<ScaleCase> {};

// Two outputs of 1280 x 720 logical pixels: at scale 2 the saver draws at twice the pixels from
// the renders at twice the size; at 1.5 (KWin offers fractional scale) at 144 DPI in the
// output's own pixels, not at twice the pixels shrunk by the compositor.
TEST_P(KWinHackTest, CoversEveryOutputWithTheIntroThenTheWalkOnTheFirst) {
  const ScaleCase& c = GetParam();
  KWin kwin("1280x720", 2, c.scale);
  ASSERT_TRUE(kwin.Running());
  Desktop desktop(kwin, kDesktop);
  ASSERT_TRUE(WaitFor([&] { return desktop.Shown(kwin); }, 20s));
  const int width = 1280 * c.dpi / 96, height = 720 * c.dpi / 96;
  const Frame expected = ExpectedSaver(width, height, 1, c.dpi);
  std::unique_ptr<Process> hack = kwin.Start({kwin.Hack()}, {}, kwin.Dir() + "/hack.txt");

  Frame intro;
  EXPECT_TRUE(WaitFor([&] { return Differences(intro = kwin.Shot("Virtual-0"), expected) == 0; }, 20s))
      << Differences(intro, expected) << " pixels of Virtual-0 differ from the intro at " << width << "x" << height;
  SavePng(intro, ::testing::TempDir() + "/kwin_intro_" + c.name + ".png");
  EXPECT_GT(LitPixels(intro, CreditTextArea(width, height)), 100);
  Frame second;
  const Box all{0, 0, width, height};
  EXPECT_TRUE(WaitFor([&] { return PixelsOtherThan(second = kwin.Shot("Virtual-1"), all, 0) == 0; }, 20s))
      << PixelsOtherThan(second, all, 0) << " pixels of Virtual-1 are not black";

  if (c.renders > 0) {
    EXPECT_TRUE(Walks(kwin, "Virtual-0", c.renders));
  } else {
    // The intro goes (its credit line no longer shows) and the sprite walks: what the output
    // shows changes, and shows the sprite. A shot may catch the moment between two pictures
    // (the intro's last parts going, the sprite not yet there), so each wait is for a shot
    // that shows something.
    Frame walk, after;
    const Box screen{0, 0, width, height};
    EXPECT_TRUE(WaitFor([&] {
      walk = kwin.Shot("Virtual-0");
      return LitPixels(walk, CreditTextArea(width, height)) == 0 && LitPixels(walk, screen) > 100;
    }, 40s)) << "the intro stays";
    EXPECT_TRUE(WaitFor([&] {
      after = kwin.Shot("Virtual-0");
      return Differences(after, walk) > 0 && LitPixels(after, screen) > 100;
    }, 20s)) << "the sprite does not walk";
  }
  EXPECT_EQ(PixelsOtherThan(second = kwin.Shot("Virtual-1"), all, 0), 0);
  EXPECT_FALSE(hack->Ended()) << ReadText(kwin.Dir() + "/hack.txt");
}

INSTANTIATE_TEST_SUITE_P(Scales, KWinHackTest,
                         ::testing::Values(ScaleCase{"ScaleOne", "1", 96, 1}, ScaleCase{"ScaleTwo", "2", 192, 2},
                                           ScaleCase{"ScaleOneAndAHalf", "1.5", 144, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Started by the idle daemon --------------------------------------------------------------

// KWin offers ext_idle_notifier_v1: swayidle runs the hack after one idle second, and a key
// through fake input ends it with status 0 and nothing of it left.
TEST(KWinIdleTest, SwayidleRunsTheHackAndAKeyEndsIt) {
  KWin kwin("800x600");
  ASSERT_TRUE(kwin.Running());
  Desktop desktop(kwin, kDesktop);
  ASSERT_TRUE(WaitFor([&] { return desktop.Shown(kwin); }, 20s));
  FakeInput input(kwin);
  ASSERT_TRUE(input.Connected());

  const std::string hack = kwin.Hack();
  const std::string status = kwin.RuntimeDir() + "/hack-status";
  const std::string command = "'" + hack + "'; echo $? > '" + status + "'";
  auto idle = kwin.Start({"swayidle", "-w", "timeout", "1", command}, {}, kwin.Dir() + "/swayidle.txt", true);
  std::vector<pid_t> hacks;
  ASSERT_TRUE(WaitFor([&] { return !(hacks = ProcessesOf(hack)).empty(); }, 30s))
      << "swayidle did not run the hack:\n" << ReadText(kwin.Dir() + "/swayidle.txt");
  ASSERT_EQ(hacks.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return ShowsTheSaver(kwin.Shot("Virtual-0")); }, 20s)) << "no saver on the output";
  ASSERT_FALSE(std::filesystem::exists(status)) << "the hack ended by itself: " << ReadText(status);

  ASSERT_TRUE(input.PressKey(KEY_A));
  EXPECT_TRUE(WaitFor([&] { return ReadText(status) == "0\n"; }, 20s)) << "status: " << ReadText(status);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(hacks[0]))) << "the hack still runs";
  idle.reset();
  EXPECT_TRUE(ProcessesOf(hack).empty());
}

// --- Outputs switched off and on -------------------------------------------------------------

enum class Change { DisableAnimated, DisableBlack, EnableOne };

struct Step {
  const char* what;
  Change change;
};

// Three outputs; after each change every enabled output is black but exactly one, which shows
// the saver (on the output it was on while that one stays), within a second of KWin's having
// applied the change. KWin refuses to switch off its last output, so one always stays. At the
// end input still ends the hack, with status 0.
TEST(KWinOutputsTest, EveryOutputCoveredAndTheSaverOnExactlyOneAsOutputsGoAndCome) {
  KWin kwin("640x480", 3);
  ASSERT_TRUE(kwin.Running());
  Desktop desktop(kwin, kDesktop);
  ASSERT_TRUE(WaitFor([&] { return desktop.Shown(kwin); }, 20s));
  FakeInput input(kwin);
  ASSERT_TRUE(input.Connected());
  std::unique_ptr<Process> hack = kwin.Start({kwin.Hack()}, {}, kwin.Dir() + "/hack.txt");

  Seen seen;
  std::string animated;
  ASSERT_TRUE(WaitFor([&] { return CoveredWithOneSaver(kwin, seen, animated); }, 20s)) << seen.Described();
  EXPECT_EQ(animated, "Virtual-0");

  const Step steps[] = {
      {"the saver's output goes", Change::DisableAnimated},
      {"it comes back", Change::EnableOne},
      {"a black output goes", Change::DisableBlack},
      {"the saver's goes, one is left", Change::DisableAnimated},
      {"one comes", Change::EnableOne},
      {"another comes", Change::EnableOne},
      {"a black one goes", Change::DisableBlack},
      {"the saver's goes again, one is left", Change::DisableAnimated},
  };
  const std::vector<std::string> all = {"Virtual-0", "Virtual-1", "Virtual-2"};
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ++number;
    const std::vector<std::string> before = kwin.Outputs();
    switch (step.change) {
      case Change::DisableAnimated: ASSERT_TRUE(kwin.SetEnabled(animated, false)); break;
      case Change::DisableBlack: {
        const auto black = std::find_if(before.begin(), before.end(), [&](const auto& n) { return n != animated; });
        ASSERT_NE(black, before.end());
        ASSERT_TRUE(kwin.SetEnabled(*black, false));
        break;
      }
      case Change::EnableOne: {
        const auto off = std::find_if(all.begin(), all.end(), [&](const auto& n) {
          return std::find(before.begin(), before.end(), n) == before.end();
        });
        ASSERT_NE(off, all.end());
        ASSERT_TRUE(kwin.SetEnabled(*off, true));
        break;
      }
    }
    // A desktop on an output that came, so that an output the hack leaves uncovered shows.
    ASSERT_TRUE(desktop.Settle());
    const std::vector<std::string> now = kwin.Outputs();
    ASSERT_NE(now, before);
    // Within a second of KWin's having applied it, a desktop on each output (see session.h).
    const bool stays = std::find(now.begin(), now.end(), animated) != now.end();
    ASSERT_TRUE(CoveredAfterChange([&] { return CoveredWithOneSaver(kwin, seen, animated); }, Clock::now(), seen,
                                   animated, stays, "kwin_outputs_" + std::to_string(number)));
    ASSERT_FALSE(hack->Ended()) << ReadText(kwin.Dir() + "/hack.txt");
  }

  // KWin keeps its last output on; the saver stays there.
  ASSERT_EQ(kwin.Outputs(), std::vector<std::string>{animated});
  EXPECT_FALSE(kwin.SetEnabled(animated, false));
  EXPECT_TRUE(WaitFor([&] { return CoveredWithOneSaver(kwin, seen, animated); }, 20s)) << seen.Described();

  // Input still ends it: the third pointer movement over its window. (Not a key: KWin gives the
  // keyboard to a desktop surface mapped on an output that comes, as Plasma's desktop is.)
  // The outputs keep the places KWin gave them at the start, side by side: Virtual-N's corner is
  // at 640 N, 0.
  const int left = 640 * (animated.back() - '0');
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(input.MovePointer(left + 100 + 50 * i, 200));
  // Status 0: nothing leaks either (LeakSanitizer would make it 1), such as the surface of a
  // gone output's cover that a pointer's leave already read still named.
  EXPECT_EQ(hack->ExitStatus(20s), 0) << ReadText(kwin.Dir() + "/hack.txt");
}

}  // namespace
}  // namespace toddle::waylandtest
