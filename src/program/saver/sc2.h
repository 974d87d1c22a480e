// sc2: the full-screen saver window. Black, borderless and maximised; it hides the pointer
// while loaded, runs the sprite animation on Timer1, and unloads itself on a click, a key or
// the third counted change of the pointer position.
#pragma once

#include <cstdint>

#include "model/form.h"

namespace toddle::program {

struct Module1;

class Sc2 : public model::Form {
 public:
  // Elements in stored order.
  enum Index {
    kTimer1, kText1, kImage1, kHUM1, kHUM2, kHUM3,
    kWalk1, kWalk3, kWalk2, kWalk4, kWalk6, kWalk5, kWalk7, kWalk9, kWalk8, kWalk10, kWalk12, kWalk11,
    kWalk13, kWalk14, kBYE1, kBYE2, kBYE3, kWalk15, kWalk16,
    kElementCount
  };

  // The animation's states, as Action holds their codes.
  enum class Act : std::int32_t {
    Intro = 0,
    WalkLeftDown = 1,
    WalkRightDown = 2,
    WalkLeftUp = 3,
    WalkRightUp = 4,
    Approach = 5,
    Wave = 6,
    Retreat = 7,
  };

  // `module1` holds IntroTicks, the intro's counter.
  explicit Sc2(Module1& module1);

  // The elements by their part in the animation (their design names stay in the layout):
  // Timer1, the credit line Text1, the title picture Image1 and the sprite HUM1.
  model::Element& Timer() { return At(kTimer1); }
  model::Element& Credit() { return At(kText1); }
  model::Element& Title() { return At(kImage1); }
  model::Element& Sprite() { return At(kHUM1); }

  Act CurrentAct() const { return static_cast<Act>(Action); }
  // One phase of the approach, wave and retreat sequence (its table is in sc2_animation.cpp).
  struct Phase;

  // Variables of the window, zero when the object is made. LastX and LastY hold any
  // screen position, so that positions beyond 32767 twips still compare correctly.
  std::int32_t LastX = 0;
  std::int32_t LastY = 0;
  std::int16_t MoveCount = 0;
  // The animation's state.
  std::int32_t FrameStep = 0;
  std::int32_t ApproachPicks = 0;
  std::int32_t SeqStep = 0;
  std::int32_t Action = 0;
  std::int32_t ActionTicks = 0;

 protected:
  void OnLoad() override;
  void OnUnload(bool& cancel) override;
  void OnClick() override;
  void OnKeyDown(const model::KeyEvent& e) override;
  void OnMouseMove(const model::MouseEvent& e) override;
  void OnTimer(model::Element& timer) override;
  void OnResize(const model::ResizeEvent& e) override;

 private:
  // One step of the animation per tick of Timer1 (sc2_animation.cpp).
  void Tick();

  Module1& module1_;

  // How a step ends: with the common tail (frame counter, boundary rule) or right there.
  enum class StepEnd { CommonTail, EndTick };

  void SetAct(Act act) { Action = static_cast<std::int32_t>(act); }

  void IntroStep();
  void ShowCredit();
  void EndIntro();
  StepEnd WalkStep();
  StepEnd ApproachStep();
  StepEnd SequenceStep();
  StepEnd EndPhase(const Phase& phase);
  void CommonTail();
  bool PushBackFromEdge();
  void KeepSpriteInside();
  void DrawAction();
  void ShowFrame();
  void ShowStore(Index store);
  void GrowAboutCentre(float by);
};

// The stored layout of sc2.
model::FormSpec Sc2Layout();

// Rounds to the nearest whole number, halves to the even neighbour, saturating at the
// 32-bit range.
std::int32_t RoundHalfEven(double v);

}  // namespace toddle::program
