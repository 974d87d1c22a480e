// The sprite animation, tick by tick, on the headless model with scripted random values:
// the intro, the walks and their frame cycle, the edges, the 100-tick limit, every second
// approach, and the approach, wave and retreat sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "model/random.h"
#include "app/trace/animation_trace.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

using headless::HeadlessPlatform;

// Action codes, as Action holds them.
constexpr int Code(Sc2::Act act) { return static_cast<int>(act); }
constexpr int kIntro = Code(Sc2::Act::Intro), kLeftDown = Code(Sc2::Act::WalkLeftDown),
              kRightDown = Code(Sc2::Act::WalkRightDown), kLeftUp = Code(Sc2::Act::WalkLeftUp),
              kRightUp = Code(Sc2::Act::WalkRightUp), kApproach = Code(Sc2::Act::Approach),
              kWave = Code(Sc2::Act::Wave), kRetreat = Code(Sc2::Act::Retreat);

// A generator value that draws the action: the middle of its fifth of [0, 1).
float Drawing(int action) { return (static_cast<float>(action) - 0.5f) / 5.0f; }

constexpr float kTwipsPerPixel = 15;

// Scripted values that also log the calls in order: 'R' for a reseed, 'N' for a value.
class RecordingRandom final : public model::RandomSource {
 public:
  explicit RecordingRandom(std::vector<float> values) : values(std::move(values)) {}
  void Reseed() override {
    calls += 'R';
    values.Reseed();
  }
  float Next() override {
    calls += 'N';
    return values.Next();
  }
  model::SequenceRandom values;
  std::string calls;
};

// The state after one tick, as the tick tables give it.
struct TickRow {
  int action;
  int frameStep;
  const char* shown;  // the frame store HUM1 shows, "-" for none
  float left, top;
};

class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frames are the real picture files; without them HUM1 would never show a frame.
    for (int i = Sc2::kWalk1; i <= Sc2::kWalk16; ++i) {
      const std::string& file = sc2.Spec().elements[static_cast<std::size_t>(i)].picture;
      ASSERT_NE(platform.LoadPicture(file), nullptr) << file;
    }
  }

  // Starts the saver as the saver request does, on a screen of the given size in pixels,
  // with these values for the draws.
  void StartSaver(std::vector<float> draws, int widthPx = 1024, int heightPx = 768) {
    platform.SetScreenPixels(widthPx, heightPx, kTwipsPerPixel);
    auto source = std::make_unique<RecordingRandom>(std::move(draws));
    random = source.get();
    platform.UseRandom(std::move(source));
    platform.SetCommandLine(u"/s");
    Main();
    platform.StartupReturned();
    ASSERT_TRUE(sc2.IsShown());
  }

  void Tick(int times = 1) {
    for (int i = 0; i < times; ++i) sc2.RaiseTimer(Sc2::kTimer1);
  }

  model::Element& Sprite() { return sc2.Sprite(); }
  void PlaceSprite(float left, float top) {
    Sprite().SetLeft(left);
    Sprite().SetTop(top);
  }
  std::string Shown() { return trace::ShownFrameStore(sc2); }
  std::size_t DrawsLeft() const { return random->values.Remaining(); }
  float NaturalWidth(int store) { return static_cast<float>(sc2.At(store).Picture()->WidthPx()) * kTwipsPerPixel; }
  float NaturalHeight(int store) { return static_cast<float>(sc2.At(store).Picture()->HeightPx()) * kTwipsPerPixel; }

  // One tick per row, each checked against its row.
  void ExpectTicks(int firstTick, const std::vector<TickRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Tick();
      const TickRow& row = rows[i];
      SCOPED_TRACE("tick " + std::to_string(firstTick + static_cast<int>(i)));
      EXPECT_EQ(sc2.Action, row.action);
      EXPECT_EQ(sc2.FrameStep, row.frameStep);
      EXPECT_EQ(Shown(), row.shown);
      EXPECT_EQ(Sprite().Left(), row.left);
      EXPECT_EQ(Sprite().Top(), row.top);
    }
  }

  // Every element's place, size, visibility, Stretch and picture, one line each.
  std::string Elements() {
    std::ostringstream out;
    for (int i = 0; i < static_cast<int>(sc2.ElementCount()); ++i) {
      const model::Element& e = sc2.At(i);
      out << e.Name() << ' ' << e.Left() << ' ' << e.Top() << ' ' << e.Width() << ' ' << e.Height() << ' '
          << e.Visible() << ' ' << e.Stretch() << ' ' << e.Picture().get() << '\n';
    }
    return out.str();
  }

  HeadlessPlatform platform;
  Program program;
  Sc2& sc2 = program.sc2();
  RecordingRandom* random = nullptr;
};

TEST_F(Animation, TheIntroShowsTheCreditForFourteenTicksThenPlacesTheSpriteAndDraws) {
  StartSaver({Drawing(kLeftDown)}, 800, 600);  // 12000 x 9000 twips
  const model::RectF spriteAtLoad = Sprite().Bounds();

  Tick();
  // The credit line (2535 x 420) centred at half the width and a third of the height; the
  // title 1237 and 1275 twips left of and above the centre.
  EXPECT_TRUE(sc2.Credit().Visible());
  EXPECT_EQ(sc2.Credit().Left(), 4732.5f);
  EXPECT_EQ(sc2.Credit().Top(), 2790.0f);
  EXPECT_TRUE(sc2.Title().Visible());
  EXPECT_EQ(sc2.Title().Left(), 4763.0f);
  EXPECT_EQ(sc2.Title().Top(), 3225.0f);
  EXPECT_EQ(program.module1.IntroTicks, 1);
  EXPECT_EQ(sc2.Action, kIntro);
  EXPECT_EQ(Sprite().Bounds(), spriteAtLoad);
  EXPECT_EQ(DrawsLeft(), 1u);

  const std::string afterFirstTick = Elements();
  for (int tick = 2; tick <= 14; ++tick) {
    Tick();
    EXPECT_EQ(program.module1.IntroTicks, tick);
    EXPECT_EQ(Elements(), afterFirstTick) << "tick " << tick;
    EXPECT_EQ(sc2.Action, kIntro) << "tick " << tick;
  }

  Tick();  // 15
  EXPECT_FALSE(sc2.Credit().Visible());
  EXPECT_FALSE(sc2.Title().Visible());
  EXPECT_EQ(program.module1.IntroTicks, 0);
  EXPECT_EQ(Sprite().Bounds(), (model::RectF{12000 / 2 - 660, 9000 / 2 - 740, 2250, 1500}));
  EXPECT_EQ(Shown(), "-");
  EXPECT_EQ(sc2.Action, kLeftDown);
  EXPECT_EQ(sc2.ActionTicks, 0);
  EXPECT_EQ(sc2.FrameStep, 0);
  EXPECT_EQ(DrawsLeft(), 0u);

  Tick();  // 16: the walk moves the sprite, but FrameStep 0 shows no frame: it stays unseen
  EXPECT_EQ(Sprite().Left(), 5290.0f);
  EXPECT_EQ(Sprite().Top(), 3810.0f);
  EXPECT_EQ(Shown(), "-");
  EXPECT_EQ(sc2.FrameStep, 1);

  Tick();  // 17: the first frame, at its natural size
  EXPECT_EQ(Shown(), "walk1");
  EXPECT_FALSE(Sprite().Stretch());
  EXPECT_EQ(Sprite().Width(), NaturalWidth(Sc2::kWalk1));
  EXPECT_EQ(Sprite().Height(), NaturalHeight(Sc2::kWalk1));
  EXPECT_FALSE(sc2.At(Sc2::kWalk1).Visible());  // the store itself stays hidden
}

struct DrawCase {
  float r;
  int action;
};

class DrawTest : public Animation, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawTest, TheIntegerPartOfFiveRPlusOneIsTheAction) {
  StartSaver({GetParam().r});
  Tick(15);
  EXPECT_EQ(sc2.Action, GetParam().action);
  EXPECT_EQ(sc2.ApproachPicks, GetParam().action == kApproach ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(EdgesOfEachFifth, DrawTest,
                         ::testing::Values(DrawCase{0.0f, kLeftDown}, DrawCase{0.19999999f, kLeftDown},
                                           DrawCase{0.2f, kRightDown}, DrawCase{0.4f, kLeftUp},
                                           DrawCase{0.6f, kRightUp}, DrawCase{0.79999995f, kRightUp},
                                           DrawCase{0.8f, kApproach}, DrawCase{0.99999994f, kApproach}),
                         [](const auto& info) {
                           // "R0_19999999" for r = 0.19999999: the value, readable and stable.
                           char text[32];
                           std::snprintf(text, sizeof text, "R%.8f", static_cast<double>(info.param.r));
                           std::string name(text);
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return name;
                         });

TEST_F(Animation, TheFrameCycleCarriesOnAcrossADraw) {
  StartSaver({Drawing(kLeftDown), Drawing(kRightUp)});
  Tick(15);
  PlaceSprite(650, 5000);
  ExpectTicks(16, {
                 {kLeftDown, 1, "-", 600, 5050},
                 {kLeftDown, 2, "walk1", 550, 5100},
                 {kLeftDown, 3, "walk2", 500, 5150},
                 {kRightUp, 4, "walk3", 500, 5200},    // 450 crossed the margin: back, and a draw
                 {kRightUp, 1, "walk11", 550, 5150},   // the new walk goes on at FrameStep 4
                 {kRightUp, 2, "walk10", 600, 5100},
                 {kRightUp, 3, "walk11", 650, 5050},
                 {kRightUp, 4, "walk12", 700, 5000},
  });
}

struct EdgeCase {
  const char* name;
  int widthPx, heightPx;
  int action;
  float left, top;          // before the tick
  float endLeft, endTop;    // after it
  bool drawn;
};

class EdgeTest : public Animation, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeTest, OnlyTheFirstCrossedLimitIsCorrectedAndThenANewActionIsDrawn) {
  const EdgeCase& c = GetParam();
  StartSaver({Drawing(c.action), Drawing(kApproach)}, c.widthPx, c.heightPx);
  Tick(15);
  PlaceSprite(c.left, c.top);
  Tick();
  EXPECT_EQ(Sprite().Left(), c.endLeft);
  EXPECT_EQ(Sprite().Top(), c.endTop);
  EXPECT_EQ(sc2.Action, c.drawn ? kApproach : c.action);
  EXPECT_EQ(sc2.ActionTicks, c.drawn ? 0 : 1);
  EXPECT_EQ(DrawsLeft(), c.drawn ? 0u : 1u);
  EXPECT_EQ(sc2.FrameStep, 1);  // counted before the limits; a draw leaves it
}

// 1024 x 768 pixels: the limits are Left 500 and 15360 - 1600 = 13760, Top 500 and
// 11520 - 2000 = 9520. Positions on a limit are inside it.
INSTANTIATE_TEST_SUITE_P(
    Limits, EdgeTest,
    ::testing::Values(
        EdgeCase{"OnTheLeftLimit", 1024, 768, kLeftDown, 550, 5000, 500, 5050, false},
        EdgeCase{"BeyondTheLeftLimit", 1024, 768, kLeftDown, 549, 5000, 549, 5050, true},
        EdgeCase{"OnTheRightLimit", 1024, 768, kRightDown, 13710, 5000, 13760, 5050, false},
        EdgeCase{"BeyondTheRightLimit", 1024, 768, kRightDown, 13711, 5000, 13711, 5050, true},
        EdgeCase{"OnTheBottomLimit", 1024, 768, kLeftDown, 5000, 9470, 4950, 9520, false},
        EdgeCase{"BeyondTheBottomLimit", 1024, 768, kLeftDown, 5000, 9471, 4950, 9471, true},
        EdgeCase{"OnTheTopLimit", 1024, 768, kRightUp, 5000, 550, 5050, 500, false},
        EdgeCase{"BeyondTheTopLimit", 1024, 768, kLeftUp, 5000, 549, 4950, 549, true},
        EdgeCase{"FractionBeyondTheLeftLimit", 1024, 768, kLeftUp, 549.75f, 5000, 549.75f, 4950, true},
        // Beyond two limits: only the first in the order left, right, bottom, top is corrected.
        EdgeCase{"LeftBeforeBottom", 1024, 768, kLeftDown, 520, 9500, 520, 9550, true},
        EdgeCase{"RightBeforeTop", 1024, 768, kRightUp, 13750, 520, 13750, 470, true},
        // 100 pixels wide: every Left is beyond the right limit (-100), so the left test must come first.
        EdgeCase{"LeftBeforeRight", 100, 768, kRightDown, 300, 5000, 400, 5050, true},
        // 100 pixels high: every Top is beyond the bottom limit (-500), so it must come before the top.
        EdgeCase{"BottomBeforeTop", 1024, 100, kRightUp, 5000, 300, 5050, 200, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animation, AWalkIntoALimitSlidesAlongItUntilADrawLeadsAway) {
  StartSaver({Drawing(kLeftDown), Drawing(kLeftDown), Drawing(kLeftUp), Drawing(kRightDown)});
  Tick(15);
  PlaceSprite(500, 5000);
  // Action is the one in force after the tick, so it shows each tick's draw.
  ExpectTicks(16, {
                 {kLeftDown, 1, "-", 500, 5050},       // pushed back right; drawn: left and down again
                 {kLeftUp, 2, "walk1", 500, 5100},     // pushed back; drawn: left and up
                 {kRightDown, 3, "walk5", 500, 5050},  // pushed back; drawn: right and down
                 {kRightDown, 4, "walk9", 550, 5100},  // away from the edge
                 {kRightDown, 1, "walk8", 600, 5150},
  });
  EXPECT_EQ(DrawsLeft(), 0u);
}

TEST_F(Animation, AWalkActsOnAHundredTicksAndTheHundredAndFirstOnlyDraws) {
  StartSaver({Drawing(kRightDown), Drawing(kLeftUp)}, 2000, 2000);  // room for 100 steps
  Tick(15);
  const float left = Sprite().Left(), top = Sprite().Top();

  Tick(100);
  EXPECT_EQ(sc2.Action, kRightDown);
  EXPECT_EQ(sc2.ActionTicks, 100);
  EXPECT_EQ(Sprite().Left(), left + 5000);
  EXPECT_EQ(Sprite().Top(), top + 5000);
  EXPECT_EQ(sc2.FrameStep, 4);
  EXPECT_EQ(Shown(), "walk9");
  EXPECT_EQ(DrawsLeft(), 1u);

  const std::string before = Elements();
  Tick();  // the 101st: a draw and nothing else
  EXPECT_EQ(Elements(), before);
  EXPECT_EQ(sc2.Action, kLeftUp);
  EXPECT_EQ(sc2.ActionTicks, 0);
  EXPECT_EQ(sc2.FrameStep, 4);
  EXPECT_EQ(DrawsLeft(), 0u);

  Tick();  // the new walk, at FrameStep 4 of its cycle
  EXPECT_EQ(Sprite().Left(), left + 4950);
  EXPECT_EQ(Sprite().Top(), top + 4950);
  EXPECT_EQ(Shown(), "walk5");
  EXPECT_EQ(sc2.FrameStep, 1);
  EXPECT_EQ(sc2.ActionTicks, 1);
}

TEST_F(Animation, OnlyEverySecondDrawOfAnApproachRunsIt) {
  StartSaver({Drawing(kApproach), Drawing(kLeftDown), Drawing(kApproach), Drawing(kApproach),
              Drawing(kApproach), Drawing(kLeftDown)});
  Tick(15);  // the first approach drawn
  EXPECT_EQ(sc2.Action, kApproach);
  EXPECT_EQ(sc2.ApproachPicks, 1);

  std::string before = Elements();
  Tick();  // idle: draws again at once and changes nothing else
  EXPECT_EQ(Elements(), before);
  EXPECT_EQ(sc2.Action, kLeftDown);
  EXPECT_EQ(sc2.ApproachPicks, 1);
  EXPECT_EQ(sc2.FrameStep, 0);
  EXPECT_EQ(sc2.SeqStep, 0);

  PlaceSprite(520, Sprite().Top());
  Tick();  // into the left limit: pushed back, and the second approach is drawn
  EXPECT_EQ(sc2.Action, kApproach);
  EXPECT_EQ(sc2.ApproachPicks, 2);

  Tick();  // it runs at once
  EXPECT_EQ(sc2.ApproachPicks, 0);
  EXPECT_EQ(sc2.SeqStep, 1);
  EXPECT_TRUE(Sprite().Stretch());

  Tick(96);  // the rest of the sequence; its last tick draws the third approach
  EXPECT_EQ(sc2.Action, kApproach);
  EXPECT_EQ(sc2.ApproachPicks, 1);
  EXPECT_FALSE(Sprite().Stretch());

  before = Elements();
  Tick();  // idle again; draws the fourth
  EXPECT_EQ(Elements(), before);
  EXPECT_EQ(sc2.ApproachPicks, 2);
  EXPECT_EQ(sc2.SeqStep, 0);

  Tick();
  EXPECT_EQ(sc2.SeqStep, 1);
  EXPECT_EQ(sc2.ApproachPicks, 0);
  EXPECT_EQ(DrawsLeft(), 1u);
}

// The approach sequence, counted from its first tick.
enum class Frames { ApproachCycle, Bye1, ByeOddEven, RetreatOddEven, Walk1 };
struct Phase {
  int firstTick, lastTick;
  int firstSeqStep;  // after the first tick of the phase
  int action;        // after each tick; -1: the action drawn at the end
  int sizeStep;      // per tick, in each dimension
  Frames frames;
};
const Phase kApproachTable[] = {
    {1, 39, 1, kApproach, +20, Frames::ApproachCycle},
    {40, 40, 41, kWave, +20, Frames::Bye1},
    {41, 43, 42, kWave, 0, Frames::Bye1},
    {44, 58, 45, kWave, 0, Frames::ByeOddEven},
    {59, 59, 61, kRetreat, 0, Frames::Bye1},
    {60, 62, 62, kRetreat, 0, Frames::Bye1},
    {63, 96, 65, kRetreat, -20, Frames::RetreatOddEven},
    {97, 97, 0, -1, -20, Frames::Walk1},
};

struct SequenceCase {
  const char* name;
  std::vector<float> draws;  // the last one is drawn when the sequence ends
  int widthPx, heightPx;
  int ticksBefore;           // from the start up to the sequence's first tick
  bool beyondTheMargins;     // the sprite is put beyond the left and top limits first
};

class ApproachSequenceTest : public Animation, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ApproachSequenceTest, RunsItsNinetySevenTicksAsTabled) {
  const SequenceCase& c = GetParam();
  StartSaver(c.draws, c.widthPx, c.heightPx);
  Tick(c.ticksBefore);
  if (c.beyondTheMargins) PlaceSprite(100, 100);
  ASSERT_EQ(sc2.Action, kApproach);
  ASSERT_EQ(sc2.ApproachPicks, 2);
  ASSERT_EQ(DrawsLeft(), 1u);

  const model::RectF start = Sprite().Bounds();
  std::string shown = Shown();
  int grown = 0;
  for (const Phase& phase : kApproachTable) {
    for (int tick = phase.firstTick; tick <= phase.lastTick; ++tick) {
      SCOPED_TRACE("sequence tick " + std::to_string(tick));
      const int frameStep = sc2.FrameStep;
      Tick();
      grown += phase.sizeStep;
      const int seqStep = phase.firstSeqStep == 0 ? 0 : phase.firstSeqStep + tick - phase.firstTick;
      EXPECT_EQ(sc2.SeqStep, seqStep);
      EXPECT_EQ(sc2.Action, phase.action == -1 ? kLeftDown : phase.action);
      EXPECT_EQ(Sprite().Left(), start.left - static_cast<float>(grown) / 2);
      EXPECT_EQ(Sprite().Top(), start.top - static_cast<float>(grown) / 2);
      switch (phase.frames) {
        case Frames::ApproachCycle:
          // walk13 at FrameStep 1 and 3, walk14 at 2 and 4; none at 0.
          if (frameStep != 0) shown = frameStep % 2 == 1 ? "walk13" : "walk14";
          break;
        case Frames::Bye1: shown = "BYE1"; break;
        case Frames::ByeOddEven: shown = seqStep % 2 == 1 ? "BYE2" : "BYE3"; break;
        case Frames::RetreatOddEven: shown = seqStep % 2 == 1 ? "walk15" : "walk16"; break;
        case Frames::Walk1: shown = "walk1"; break;
      }
      EXPECT_EQ(Shown(), shown);
      if (tick < 97) {
        EXPECT_TRUE(Sprite().Stretch());
        EXPECT_EQ(Sprite().Width(), start.width + static_cast<float>(grown));
        EXPECT_EQ(Sprite().Height(), start.height + static_cast<float>(grown));
        EXPECT_EQ(sc2.ActionTicks, tick);
        EXPECT_EQ(DrawsLeft(), 1u);
      }
    }
  }

  // Back at walking size: Stretch off with walk1 on show gives walk1's natural size, at a
  // place 50 twips up and to the left of where the approach began.
  EXPECT_EQ(grown, 100);
  EXPECT_FALSE(Sprite().Stretch());
  EXPECT_EQ(Sprite().Width(), NaturalWidth(Sc2::kWalk1));
  EXPECT_EQ(Sprite().Height(), NaturalHeight(Sc2::kWalk1));
  EXPECT_EQ(sc2.FrameStep, 3);
  EXPECT_EQ(sc2.ActionTicks, 0);
  EXPECT_EQ(sc2.ApproachPicks, 0);
  EXPECT_EQ(DrawsLeft(), 0u);

  // The next walk carries on the cycle from FrameStep 3 (where the sprite is clear of the edges).
  if (c.beyondTheMargins) return;
  for (const char* frame : {"walk3", "walk2", "walk1", "walk2", "walk3"}) {
    Tick();
    EXPECT_EQ(Shown(), frame);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ApproachSequenceTest,
    ::testing::Values(
        // Two approaches drawn in a row: it grows from HUM1's size at load, showing nothing at first.
        SequenceCase{"StraightAfterTheIntro", {Drawing(kApproach), Drawing(kApproach), Drawing(kLeftDown)},
                     1024, 768, 16, false},
        // After a whole walk (100 ticks), the 101st draws an approach, the idle tick another.
        SequenceCase{"AfterAWalk",
                     {Drawing(kLeftDown), Drawing(kApproach), Drawing(kApproach), Drawing(kLeftDown)},
                     2000, 2000, 15 + 100 + 1 + 1, false},
        // The edges do not apply during the sequence.
        SequenceCase{"BeyondTheMargins", {Drawing(kApproach), Drawing(kApproach), Drawing(kLeftDown)},
                     1024, 768, 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animation, TheScreenSizeIsReadAtTheMomentOfEachTick) {
  StartSaver({Drawing(kRightDown), Drawing(kLeftUp)}, 800, 600);
  Tick();
  EXPECT_EQ(sc2.Credit().Left(), 12000 / 2 - 2535 / 2.0f);

  platform.SetScreenPixels(1024, 768, kTwipsPerPixel);
  Tick(13);
  EXPECT_EQ(sc2.Credit().Left(), 12000 / 2 - 2535 / 2.0f);  // laid out on the first tick only
  Tick();  // 15: placed for the screen as it is now
  EXPECT_EQ(Sprite().Left(), 15360 / 2 - 660);
  EXPECT_EQ(Sprite().Top(), 11520 / 2 - 740);

  platform.SetScreenPixels(500, 768, kTwipsPerPixel);  // the right limit is now 7500 - 1600
  Tick();
  EXPECT_EQ(Sprite().Left(), 15360 / 2 - 660);  // moved 50 right, beyond the limit, and back
  EXPECT_EQ(Sprite().Top(), 11520 / 2 - 740 + 50);
  EXPECT_EQ(sc2.Action, kLeftUp);
}

TEST_F(Animation, EveryTickReseedsTheGeneratorBeforeAnythingElse) {
  StartSaver({Drawing(kLeftDown), Drawing(kApproach), Drawing(kApproach), Drawing(kRightDown),
              Drawing(kLeftUp)},
             2000, 2000);
  std::vector<std::string> calls;
  auto tick = [&](int times) {
    for (int i = 0; i < times; ++i) {
      random->calls.clear();
      Tick();
      calls.push_back(random->calls);
    }
  };
  tick(15);   // the intro; its last tick draws
  tick(100);  // walking
  tick(1);    // the 101st tick draws an approach
  tick(1);    // the idle approach tick draws again
  tick(97);   // the sequence; its last tick draws
  PlaceSprite(Sprite().Left(), 30000 - 2000);
  tick(1);    // one step below the bottom limit: a draw

  int draws = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i] == "R" || calls[i] == "RN") << "tick " << i + 1 << ": " << calls[i];
    draws += calls[i] == "RN";
  }
  EXPECT_EQ(draws, 5);
  EXPECT_EQ(random->values.Reseeds(), static_cast<int>(calls.size()));
  EXPECT_EQ(DrawsLeft(), 0u);
}

}  // namespace
}  // namespace toddle::program
