// The sprite animation: one step of a small state machine per tick of Timer1. A credit intro
// of 15 ticks; then HUM1 walks diagonally, turning away from the edges, and now and then
// comes towards the viewer, growing, waves, and walks away again, shrinking.
// The state is sc2's variables and Module1's IntroTicks. Element properties are never copied:
// every change reads the property from the element and writes the new value back.
#include <algorithm>
#include <cmath>

#include "model/platform.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

using model::Element;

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

constexpr float kSizeStep = 20;  // growth per tick of the approach and retreat, in each dimension

// The screen is read afresh at every use: it may change while the saver runs.
double ScreenWidth() { return model::CurrentPlatform().Screen().width; }
double ScreenHeight() { return model::CurrentPlatform().Screen().height; }

void AddLeft(Element& e, double by) { e.SetLeft(static_cast<float>(e.Left() + by)); }
void AddTop(Element& e, double by) { e.SetTop(static_cast<float>(e.Top() + by)); }
void AddWidth(Element& e, double by) { e.SetWidth(static_cast<float>(e.Width() + by)); }
void AddHeight(Element& e, double by) { e.SetHeight(static_cast<float>(e.Height() + by)); }

}  // namespace

// The approach, wave and retreat sequence: one row per phase, by the value SeqStep reaches in
// a tick. A tick raises SeqStep and does its phase's work; at the phase's last step the next
// phase begins, with its picture, and its first step runs in the same tick.
struct Sc2::Phase {
  Act act;
  std::int32_t holdUntil;  // before this step the picture is held and the frame cycle waits
  bool stretches;          // switches Stretch on at every step
  float growth;            // per step, in each dimension, about the centre
  std::int32_t lastStep;
  Act next;                // Intro here: the sequence is over and a new action is drawn
  Index nextPicture;       // the frame store shown when the phase ends
};

namespace {
constexpr Sc2::Phase kSequence[] = {
    // The 40th growth turns into the wave.
    {Sc2::Act::Approach, 0, true, +kSizeStep, 40, Sc2::Act::Wave, Sc2::kBYE1},
    // BYE1 is held until step 45; the wave's cycle runs to step 60.
    {Sc2::Act::Wave, 45, false, 0, 60, Sc2::Act::Retreat, Sc2::kBYE1},
    // BYE1 is held until step 65; the sprite shrinks back to walking size by step 99.
    {Sc2::Act::Retreat, 65, false, -kSizeStep, 99, Sc2::Act::Intro, Sc2::kWalk1},
};

const Sc2::Phase& PhaseOf(Sc2::Act act) {
  for (const Sc2::Phase& phase : kSequence) {
    if (phase.act == act) return phase;
  }
  return kSequence[0];  // only sequence acts get here
}
}  // namespace

void Sc2::Tick() {
  // First on every path: a fresh seed from the clock.
  model::CurrentPlatform().Random().Reseed();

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
    case Act::Wave:
    case Act::Retreat: end = SequenceStep(); break;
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
  Element& credit = Credit();
  credit.SetLeft(static_cast<float>(ScreenWidth() / 2 - credit.Width() / 2.0));
  credit.SetTop(static_cast<float>(ScreenHeight() / 3 - credit.Height() / 2.0));
  credit.SetVisible(true);
  Element& title = Title();
  title.SetLeft(static_cast<float>(ScreenWidth() / 2 - kTitleHalfWidth));
  title.SetTop(static_cast<float>(ScreenHeight() / 2 - kTitleHalfHeight));
  title.SetVisible(true);
}

void Sc2::EndIntro() {
  Credit().SetVisible(false);
  Title().SetVisible(false);
  module1_.IntroTicks = 0;
  Sprite().SetLeft(static_cast<float>(ScreenWidth() / 2 - kSpriteStartLeft));
  Sprite().SetTop(static_cast<float>(ScreenHeight() / 2 - kSpriteStartUp));
  DrawAction();
}

Sc2::StepEnd Sc2::WalkStep() {
  const Stride& stride = kStrides[Action - 1];
  AddLeft(Sprite(), stride.dx);
  AddTop(Sprite(), stride.dy);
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
  return SequenceStep();
}

Sc2::StepEnd Sc2::SequenceStep() {
  const Phase& phase = PhaseOf(CurrentAct());
  ++SeqStep;
  if (SeqStep < phase.holdUntil) {
    FrameStep = 0;  // the held picture stays, and the next cycle starts afresh
    return StepEnd::CommonTail;
  }
  if (phase.stretches) Sprite().SetStretch(true);
  if (phase.growth != 0) GrowAboutCentre(phase.growth);
  if (SeqStep == phase.lastStep) return EndPhase(phase);
  ShowFrame();
  return StepEnd::CommonTail;
}

// The state and the picture change together.
Sc2::StepEnd Sc2::EndPhase(const Phase& phase) {
  if (phase.next != Act::Intro) {
    SetAct(phase.next);
    ShowStore(phase.nextPicture);
    return SequenceStep();
  }
  // The store goes on show before Stretch goes off, so the sprite takes its natural size.
  ShowStore(phase.nextPicture);
  Sprite().SetStretch(false);
  DrawAction();
  return StepEnd::EndTick;
}

void Sc2::CommonTail() {
  ++FrameStep;
  if (Action > static_cast<std::int32_t>(Act::WalkRightUp)) return;  // only walks meet the edges
  if (PushBackFromEdge()) DrawAction();
}

// Tested against the place this tick's step produced, in this order; only the first limit
// that is crossed is corrected, by one step back on its own axis.
bool Sc2::PushBackFromEdge() {
  Element& sprite = Sprite();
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

// The sprite's corner within the margins of the rule above, on each axis: the right and
// bottom limits first, so that on a screen too small for both the left and top ones win.
void Sc2::KeepSpriteInside() {
  Element& sprite = Sprite();
  const double right = ScreenWidth() - kRightMargin, bottom = ScreenHeight() - kBottomMargin;
  const double left = std::max(kLeftMargin, std::min<double>(sprite.Left(), right));
  const double top = std::max(kTopMargin, std::min<double>(sprite.Top(), bottom));
  if (left != sprite.Left()) sprite.SetLeft(static_cast<float>(left));
  if (top != sprite.Top()) sprite.SetTop(static_cast<float>(top));
}

// A new action, 1 to 5 with equal chance. FrameStep is left alone, so the new action carries
// on the frame cycle where the last one stopped.
void Sc2::DrawAction() {
  const float r = model::CurrentPlatform().Random().Next();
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
void Sc2::ShowStore(Index store) { Sprite().SetPicture(At(store).Picture()); }

// Height, then Width, then Left and Top by half as much the other way: the centre stays.
void Sc2::GrowAboutCentre(float by) {
  Element& sprite = Sprite();
  AddHeight(sprite, by);
  AddWidth(sprite, by);
  AddLeft(sprite, -by / 2.0);
  AddTop(sprite, -by / 2.0);
}

}  // namespace toddle::program
