// The sprite animation: one step of a small state machine per tick of Timer1. A credit intro
// of 15 ticks; then HUM1 walks diagonally, turning away from the edges, and now and then
// comes towards the viewer, growing, waves, and walks away again, shrinking.
// The state is sc2's variables and Module1's IntroTicks. Element properties are never copied:
// every change reads the property from the element and writes the new value back.
#include <cmath>

#include "host/platform.h"
#include "saver/sc2.h"
#include "startup/module1.h"

namespace toddle {
namespace {

using host::Element;

constexpr std::int16_t kIntroLength = 15;
constexpr std::int32_t kActionTickLimit = 100;  // a walk acts on at most this many ticks

// Where the credit and the sprite go, as offsets from the screen's centre. They are fixed:
// 1237 is half the title's designed width without the half twip; 660 and 740 are not
// derived from any picture.
constexpr double kTitleHalfWidth = 1237, kTitleHalfHeight = 1275;
constexpr double kSpriteStartLeft = 660, kSpriteStartUp = 740;

// Walking: one step on each axis per tick, in the direction of the action.
constexpr float kWalkStep = 50;
struct Stride {
  float dx, dy;
};
// By action code 1 to 4 (down is towards larger y).
constexpr Stride kStrides[4] = {
    {-kWalkStep, +kWalkStep},  // left and down
    {+kWalkStep, +kWalkStep},  // right and down
    {-kWalkStep, -kWalkStep},  // left and up
    {+kWalkStep, -kWalkStep},  // right and up
};

// The margins of the boundary rule: fixed, whatever the sprite's size.
constexpr double kLeftMargin = 500, kTopMargin = 500, kRightMargin = 1600, kBottomMargin = 2000;

// The frame store each action shows at FrameStep 1, 2, 3 and 4; by action code 1 to 7.
constexpr Sc2::Index kFrameCycles[7][4] = {
    {Sc2::kWalk1, Sc2::kWalk2, Sc2::kWalk3, Sc2::kWalk2},
    {Sc2::kWalk7, Sc2::kWalk8, Sc2::kWalk9, Sc2::kWalk8},
    {Sc2::kWalk4, Sc2::kWalk5, Sc2::kWalk6, Sc2::kWalk5},
    {Sc2::kWalk10, Sc2::kWalk11, Sc2::kWalk12, Sc2::kWalk11},
    {Sc2::kWalk13, Sc2::kWalk14, Sc2::kWalk13, Sc2::kWalk14},
    {Sc2::kBYE2, Sc2::kBYE3, Sc2::kBYE2, Sc2::kBYE3},
    {Sc2::kWalk15, Sc2::kWalk16, Sc2::kWalk15, Sc2::kWalk16},
};
constexpr std::int32_t kCycleLength = 4;

// The approach, wave and retreat sequence, by the value SeqStep reaches in a tick.
constexpr std::int32_t kApproachLastStep = 40;  // the 40th growth turns into the wave
constexpr std::int32_t kWaveFirstFrame = 45;    // until then BYE1 is held
constexpr std::int32_t kWaveLastStep = 60;      // turns into the retreat
constexpr std::int32_t kRetreatFirstShrink = 65;  // until then BYE1 is held
constexpr std::int32_t kRetreatLastStep = 99;   // back to walking size and a new action
constexpr float kSizeStep = 20;                 // per tick, in each dimension

// The screen is read afresh at every use: it may change while the saver runs.
double ScreenWidth() { return host::CurrentPlatform().Screen().width; }
double ScreenHeight() { return host::CurrentPlatform().Screen().height; }

void AddLeft(Element& e, double by) { e.SetLeft(static_cast<float>(e.Left() + by)); }
void AddTop(Element& e, double by) { e.SetTop(static_cast<float>(e.Top() + by)); }
void AddWidth(Element& e, double by) { e.SetWidth(static_cast<float>(e.Width() + by)); }
void AddHeight(Element& e, double by) { e.SetHeight(static_cast<float>(e.Height() + by)); }

}  // namespace

void Sc2::Tick() {
  // First on every path: a fresh seed from the clock.
  host::CurrentPlatform().Random().Reseed();

  if (CurrentAct() == Act::Intro) {
    IntroStep();
    return;
  }
  if (++ActionTicks > kActionTickLimit) {
    DrawAction();  // this tick does nothing else
    return;
  }
  StepEnd end = StepEnd::EndTick;
  switch (CurrentAct()) {
    case Act::WalkLeftDown:
    case Act::WalkRightDown:
    case Act::WalkLeftUp:
    case Act::WalkRightUp: end = WalkStep(); break;
    case Act::Approach: end = ApproachStep(); break;
    case Act::Wave: end = WaveStep(); break;
    case Act::Retreat: end = RetreatStep(); break;
    case Act::Intro: break;
  }
  if (end == StepEnd::CommonTail) CommonTail();
}

void Sc2::IntroStep() {
  std::int16_t& introTicks = module1_.IntroTicks;
  ++introTicks;
  if (introTicks == 1) ShowCredit();
  if (introTicks == kIntroLength) EndIntro();
}

// The credit line centred at half the width and a third of the height, the title at the centre.
void Sc2::ShowCredit() {
  Element& credit = Text1();
  credit.SetLeft(static_cast<float>(ScreenWidth() / 2 - credit.Width() / 2.0));
  credit.SetTop(static_cast<float>(ScreenHeight() / 3 - credit.Height() / 2.0));
  credit.SetVisible(true);
  Element& title = Image1();
  title.SetLeft(static_cast<float>(ScreenWidth() / 2 - kTitleHalfWidth));
  title.SetTop(static_cast<float>(ScreenHeight() / 2 - kTitleHalfHeight));
  title.SetVisible(true);
}

void Sc2::EndIntro() {
  Text1().SetVisible(false);
  Image1().SetVisible(false);
  module1_.IntroTicks = 0;
  HUM1().SetLeft(static_cast<float>(ScreenWidth() / 2 - kSpriteStartLeft));
  HUM1().SetTop(static_cast<float>(ScreenHeight() / 2 - kSpriteStartUp));
  DrawAction();
}

Sc2::StepEnd Sc2::WalkStep() {
  const Stride& stride = kStrides[Action - 1];
  AddLeft(HUM1(), stride.dx);
  AddTop(HUM1(), stride.dy);
  ShowFrame();
  return StepEnd::CommonTail;
}

Sc2::StepEnd Sc2::ApproachStep() {
  // Only every second draw of an approach runs the sequence; the other one is an idle tick
  // that draws again at once.
  if (ApproachPicks == 1) {
    DrawAction();
    return StepEnd::EndTick;
  }
  if (ApproachPicks == 2) ApproachPicks = 0;
  ++SeqStep;
  HUM1().SetStretch(true);
  GrowAboutCentre(+kSizeStep);
  if (SeqStep == kApproachLastStep) {
    SetAct(Act::Wave);
    ShowStore(kBYE1);
    return WaveStep();
  }
  ShowFrame();
  return StepEnd::CommonTail;
}

Sc2::StepEnd Sc2::WaveStep() {
  ++SeqStep;
  if (SeqStep < kWaveFirstFrame) {
    FrameStep = 0;  // holds BYE1, and the wave starts its cycle afresh
    return StepEnd::CommonTail;
  }
  if (SeqStep == kWaveLastStep) {
    SetAct(Act::Retreat);
    ShowStore(kBYE1);
    return RetreatStep();
  }
  ShowFrame();
  return StepEnd::CommonTail;
}

Sc2::StepEnd Sc2::RetreatStep() {
  ++SeqStep;
  if (SeqStep < kRetreatFirstShrink) {
    FrameStep = 0;  // holds BYE1
    return StepEnd::CommonTail;
  }
  GrowAboutCentre(-kSizeStep);
  if (SeqStep == kRetreatLastStep) {
    // walk1 goes on show before Stretch goes off, so HUM1 takes walk1's natural size.
    ShowStore(kWalk1);
    HUM1().SetStretch(false);
    DrawAction();
    return StepEnd::EndTick;
  }
  ShowFrame();
  return StepEnd::CommonTail;
}

void Sc2::CommonTail() {
  ++FrameStep;
  if (Action > static_cast<std::int32_t>(Act::WalkRightUp)) return;  // only walks meet the edges
  if (PushBackFromEdge()) DrawAction();
}

// Tested against the place this tick's step produced, in this order; only the first limit
// that is crossed is corrected, by one step back on its own axis.
bool Sc2::PushBackFromEdge() {
  Element& sprite = HUM1();
  if (sprite.Left() < kLeftMargin) {
    AddLeft(sprite, +kWalkStep);
    return true;
  }
  if (sprite.Left() > ScreenWidth() - kRightMargin) {
    AddLeft(sprite, -kWalkStep);
    return true;
  }
  if (sprite.Top() > ScreenHeight() - kBottomMargin) {
    AddTop(sprite, -kWalkStep);
    return true;
  }
  if (sprite.Top() < kTopMargin) {
    AddTop(sprite, +kWalkStep);
    return true;
  }
  return false;
}

// A new action, 1 to 5 with equal chance. FrameStep is left alone, so the new action carries
// on the frame cycle where the last one stopped.
void Sc2::DrawAction() {
  const float r = host::CurrentPlatform().Random().Next();
  Action = static_cast<std::int32_t>(std::floor(5.0 * r + 1.0));
  if (CurrentAct() == Act::Approach) ++ApproachPicks;
  ActionTicks = 0;
  SeqStep = 0;
}

// Shows the frame of the current action at the current FrameStep: none at 0 (HUM1 keeps its
// picture); the last of the cycle restarts it.
void Sc2::ShowFrame() {
  if (FrameStep < 1 || FrameStep > kCycleLength) return;
  ShowStore(kFrameCycles[Action - 1][FrameStep - 1]);
  if (FrameStep == kCycleLength) FrameStep = 0;
}

// HUM1 shows the store's picture itself (shared, not copied); the store stays hidden.
void Sc2::ShowStore(Index store) { HUM1().SetPicture(At(store).Picture()); }

// Height, then Width, then Left and Top by half as much the other way: the centre stays.
void Sc2::GrowAboutCentre(float by) {
  Element& sprite = HUM1();
  AddHeight(sprite, by);
  AddWidth(sprite, by);
  AddLeft(sprite, -by / 2.0);
  AddTop(sprite, -by / 2.0);
}

}  // namespace toddle
