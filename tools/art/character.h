// The character, drawn with Cairo from shared parts (head, face, ears, body, arms, feet)
// placed on simple solids of revolution, so that every view and pose uses the same parts.
#pragma once

#include <cairo.h>

namespace art {

enum class ArmPose { Side, Folded, RaisedDiagonal, Level };

struct FootPose {
  double forward = 0;  // along the facing direction, design units
  double lift = 0;     // off the ground
  double out = 0;      // extra sideways step away from the other foot
  double turn = 0;     // degrees the toes turn outwards
  bool soleShowing = false;
};

struct Pose {
  // Degrees about the vertical axis: 0 faces the viewer; negative turns the face towards
  // the viewer's left (-35 lower left, -145 upper left), 180 shows the back.
  double yaw = 0;
  double bob = 0;          // whole figure up (negative) or down, design units
  double stance = 15;      // half distance between the feet
  FootPose foot[2];        // [0] the character's right foot (viewer's left when facing us)
  ArmPose arm[2] = {ArmPose::Side, ArmPose::Side};
  double armSwing[2] = {0, 0};  // forward swing of a side arm, design units
  bool mouthOpen = false;
  bool iconStyle = false;  // bolder outline and features for the 32x32 icon
};

// Design space: the figure is centred on x = 0 with the top of the head at y = 0. These
// are the extents of the standing figure, for placing it in a frame.
constexpr double kFigureHalfWidth = 73;
constexpr double kFigureHeight = 148;

// Draws the figure with the current transformation (design units), onto a transparent
// surface.
void DrawCharacter(cairo_t* cr, const Pose& pose);

}  // namespace art
