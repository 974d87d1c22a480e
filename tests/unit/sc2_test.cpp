// The saver window: its stored layout, the pointer while it is loaded, and the exits on input.
#include <gtest/gtest.h>

#include <vector>

#include "support/standin_platform.h"
#include "winapi/winapi_standin.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

namespace recorded = winapi::standin;
using standin::StandInPlatform;
using model::MouseEvent;

struct SaverFixture : ::testing::Test {
  StandInPlatform platform;
  Program program;
  Sc2& sc2 = program.sc2();

  // Starts the program as a saver with the "/s" command line, then tells the platform that startup
  // has returned. The ASSERT stops only this helper, not the test that calls it.
  void StartSaver() {
    platform.SetCommandLine(u"/s");
    Main();
    platform.StartupReturned();
    ASSERT_TRUE(sc2.IsShown());
  }
  // Raises a mouse move with both leading event fields zero and the position x, y, exactly as
  // given, with no rounding here.
  void Move(float x, float y) { sc2.RaiseMouseMove(MouseEvent{0, 0, x, y}); }
};

TEST_F(SaverFixture, LoadsAsABlackBorderlessMaximisedWindowWithItsElementsInStoredOrder) {
  StartSaver();
  EXPECT_EQ(sc2.Spec().border, model::FormBorder::Borderless);
  EXPECT_TRUE(sc2.Spec().maximized);
  EXPECT_FALSE(sc2.Spec().taskbarButton);
  EXPECT_EQ(sc2.Spec().backColor, (model::Rgb{0, 0, 0}));
  // The expected order is pinned exactly, including the out-of-sequence walk numbers, for example
  // walk3 before walk2 and walk6 before walk5.
  const std::vector<std::string> names = {
      "Timer1", "Text1", "Image1", "HUM1", "HUM2", "HUM3", "walk1", "walk3", "walk2",
      "walk4", "walk6", "walk5", "walk7", "walk9", "walk8", "walk10", "walk12", "walk11",
      "walk13", "walk14", "BYE1", "BYE2", "BYE3", "walk15", "walk16"};
  ASSERT_EQ(sc2.ElementCount(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(sc2.At(static_cast<int>(i)).Name(), names[i]);

  EXPECT_EQ(sc2.Timer().Spec().interval, 200);
  EXPECT_EQ(sc2.Credit().Text(), "Present by tavrel");
  EXPECT_FALSE(sc2.Credit().Spec().enabled);  // so every key reaches the window
  EXPECT_FALSE(sc2.Credit().Visible());
  EXPECT_FALSE(sc2.Title().Visible());
  EXPECT_TRUE(sc2.Sprite().Visible());
  EXPECT_EQ(sc2.Sprite().Picture(), nullptr);
  EXPECT_EQ(sc2.Sprite().Bounds(), (model::RectF{0, 840, 2250, 1500}));
  // Every element from kWalk1 to the end starts hidden. Stretch is on exactly from kWalk13 onward,
  // which in this order is index 18, so walk14, BYE1 to BYE3, walk15 and walk16 stretch too.
  for (int i = Sc2::kWalk1; i < Sc2::kElementCount; ++i) {
    EXPECT_FALSE(sc2.At(i).Visible()) << sc2.At(i).Name();
    EXPECT_EQ(sc2.At(i).Stretch(), i >= Sc2::kWalk13) << sc2.At(i).Name();
  }
  // The large stores keep their design boxes: Stretch is on.
  EXPECT_EQ(sc2.At(Sc2::kWalk14).Bounds(), (model::RectF{2160, 4200, 1635, 1695}));
  EXPECT_EQ(sc2.At(Sc2::kWalk16).Bounds(), (model::RectF{6240, 4320, 1455, 1455}));
}

// Starting at -3, loading lowers the count once, to -4. Unloading raises it all the way to 0, four
// steps here, rather than undoing only its own step.
TEST_F(SaverFixture, HidesThePointerWhileLoadedAndRestoresItAtUnload) {
  recorded::CursorCount() = -3;  // hidden by someone else already
  StartSaver();
  EXPECT_EQ(recorded::CursorCount(), -4);
  sc2.RaiseClick();
  EXPECT_EQ(recorded::CursorCount(), 0);
}

// Each key gets its own platform and program so every run starts from a fresh load. The key is
// raised straight after startup, before any timer tick, with 0 and 255 as the extremes.
TEST(SaverInput, AnyKeyEndsTheSaverAtOnceEvenBeforeTheFirstTick) {
  for (int key : {0, 13, 27, 65, 16, 255}) {
    StandInPlatform platform;
    Program program;
    platform.SetCommandLine(u"/s");
    Main();
    platform.StartupReturned();
    program.sc2().RaiseKeyDown({static_cast<std::int16_t>(key), 0});
    EXPECT_FALSE(program.sc2().IsLoaded()) << key;
    EXPECT_TRUE(platform.ProcessEnded()) << key;
  }
}

// After the click no window titled "Setting Window" can be found, so unloading opens no settings
// window.
TEST_F(SaverFixture, AClickEndsTheSaverAtOnce) {
  StartSaver();
  sc2.RaiseClick();
  EXPECT_FALSE(sc2.IsLoaded());
  EXPECT_TRUE(platform.ProcessEnded());
  EXPECT_EQ(winapi::FindWindowA(nullptr, "Setting Window"), 0);
}

struct MoveCase {
  const char* name;
  std::vector<std::pair<float, float>> moves;
  int endsAfter;  // 1-based index of the move that ends the saver; 0: it keeps running
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class MovementRuleTest : public SaverFixture, public ::testing::WithParamInterface<MoveCase> {};

// ended keeps only the first move after which the saver is unloaded; later moves are still sent
// but cannot change it.
TEST_P(MovementRuleTest, TheThirdCountedChangeEndsTheSaver) {
  const MoveCase& c = GetParam();
  StartSaver();
  int ended = 0;
  for (std::size_t i = 0; i < c.moves.size(); ++i) {
    Move(c.moves[i].first, c.moves[i].second);
    if (!sc2.IsLoaded() && ended == 0) ended = static_cast<int>(i) + 1;
  }
  EXPECT_EQ(ended, c.endsAfter);
  // The process ends exactly when the case expects an end.
  EXPECT_EQ(platform.ProcessEnded(), c.endsAfter != 0);
}

// The stored position starts equal to 0,0, so a first move there is not a change. A fractional
// position always counts: 2.5, 3.5 and 4.5 give three changes, and ending after the fifth move
// shows 2 and 4 matched the stored 2 and 4. Positions are compared unwrapped: 65536 differs from
// 0, and 40000 repeats are not changes.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MovementRuleTest,
    ::testing::Values(
        MoveCase{"FirstEventAtOriginDoesNotCount", {{0, 0}, {15, 0}, {30, 0}, {45, 0}}, 4},
        MoveCase{"FirstEventElsewhereCounts", {{300, 450}, {315, 450}, {330, 450}}, 3},
        MoveCase{"RepeatsAtOnePositionNeverCount", {{300, 450}, {300, 450}, {300, 450}, {300, 450}}, 0},
        MoveCase{"OnePixelOnOneAxisCounts", {{300, 450}, {300, 465}, {300, 450}}, 3},
        MoveCase{"TwoChangesKeepItRunning", {{0, 0}, {15, 15}, {15, 15}, {30, 30}, {30, 30}}, 0},
        MoveCase{"FractionalPositionsAlwaysCount", {{7.5f, 0}, {7.5f, 0}, {7.5f, 0}}, 3},
        MoveCase{"HalfTwipsRoundToEven", {{2.5f, 0}, {2, 0}, {3.5f, 0}, {4, 0}, {4.5f, 0}}, 5},
        MoveCase{"PositionsBeyond16Bits", {{40000, 50000}, {40000, 50000}, {40000, 50000}, {40015, 50000}}, 0},
        MoveCase{"ChangesBeyond16BitsCount", {{40000, 50000}, {40015, 50000}, {40030, 50000}}, 3},
        MoveCase{"WrapAroundDoesNotAlias", {{0, 0}, {65536, 0}, {65536, 0}, {65536, 65536}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The third change both unloads and is stored: 44.5 rounds to 44 and 45.5 to 46, halves going to
// the even neighbour.
TEST_F(SaverFixture, TheUnloadingMoveStillStoresThePosition) {
  StartSaver();
  Move(15, 15);
  Move(30, 30);
  Move(44.5f, 45.5f);
  EXPECT_FALSE(sc2.IsLoaded());
  EXPECT_EQ(sc2.LastX, 44);
  EXPECT_EQ(sc2.LastY, 46);
  EXPECT_EQ(sc2.MoveCount, 3);
}

// Ties go to the even neighbour, 2.5 to 2 and -1.5 to -2. Values beyond 32 bits saturate: 1e12
// gives 2147483647 and -1e12 gives -2147483648.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbourAndExtremesSaturate) {
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
               {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace toddle::program
