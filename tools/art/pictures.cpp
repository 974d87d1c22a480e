// Recipes of the picture set: poses of the nineteen frames, the title and preview
// pictures with their lettering, the icon and the link pointer.
#include "pictures.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "character.h"
#include "formats.h"
#include "lettering.h"
#include "quantize.h"
#include "raster.h"

namespace art {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Renders with Cairo onto a transparent surface and returns straight RGBA. `scale` renders the
// same drawing for a display of that many pixels per designed pixel: a w x h picture becomes
// (w * scale) x (h * scale), drawn from the same vectors.
Rgba Render(int w, int h, const std::function<void(cairo_t*)>& draw, int scale = 1) {
  w *= scale;
  h *= scale;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  Rgba out(w, h);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const unsigned a = p >> 24;
      uint8_t* o = out.at(x, y);
      o[3] = uint8_t(a);
      if (a == 0) continue;
      o[0] = uint8_t(std::min(255u, (((p >> 16) & 255) * 255 + a / 2) / a));
      o[1] = uint8_t(std::min(255u, (((p >> 8) & 255) * 255 + a / 2) / a));
      o[2] = uint8_t(std::min(255u, ((p & 255) * 255 + a / 2) / a));
    }
  cairo_surface_destroy(s);
  return out;
}

// Where the figure goes in a frame: its centre line, the top of its head, its scale.
struct Placement {
  double cx, top, scale;
  double widen = 1;  // extra horizontal scale
};
constexpr Placement kWalkPlace{44.5, 12.5, 0.52};
constexpr Placement kLargePlace{82.5, 14, 0.96};

void Place(cairo_t* cr, const Placement& p) {
  cairo_translate(cr, p.cx, p.top);
  cairo_scale(cr, p.scale * p.widen, p.scale);
}

Rgba RenderFrame(int w, int h, const Placement& at, const Pose& pose, int scale = 1) {
  return Render(
      w, h,
      [&](cairo_t* cr) {
        Place(cr, at);
        DrawCharacter(cr, pose);
      },
      scale);
}

// ---- poses --------------------------------------------------------------------------
// Foot 0 is the character's right foot, arm 0 its right arm.

FootPose Step(double forward, double lift = 0, double turn = 0, bool sole = false) {
  FootPose f;
  f.forward = forward;
  f.lift = lift;
  f.turn = turn;
  f.soleShowing = sole;
  return f;
}

// Three-quarter front, facing the lower left: the walk cycle 1, 2, 3, 2. The foot on
// the screen's left (foot 0) does the stepping.
FootPose Out(FootPose f, double out) {
  f.out = out;
  return f;
}

Pose WalkFront(int phase) {
  Pose p;
  p.yaw = -30;
  p.stance = 11;
  switch (phase) {
    case 1:  // feet tucked under the body
      p.foot[0] = Step(0, 0, 10);
      p.foot[1] = Step(0, 0, 10);
      break;
    case 2:  // feet a little apart, both down
      p.bob = -1;
      p.foot[0] = Out(Step(7, 0, 20), 4);
      p.foot[1] = Step(-5, 0, 5);
      p.armSwing[0] = -4;
      p.armSwing[1] = 4;
      break;
    case 3:  // leading foot swung far out to the left
      p.bob = 0.5;
      p.foot[0] = Out(Step(16, 5, 40), 13);
      p.foot[1] = Step(-8, 1, 5);
      p.armSwing[0] = -8;
      p.armSwing[1] = 8;
      break;
  }
  return p;
}

// Three-quarter rear, facing the upper left: the walk cycle 4, 5, 6, 5.
Pose WalkBack(int phase) {
  Pose p;
  p.yaw = -150;
  p.stance = 12;
  switch (phase) {
    case 4:  // near foot lifted, its sole and claws showing
      p.foot[0] = Step(10);
      p.foot[1] = Step(-20, 6, 0, true);
      p.armSwing[0] = -5;
      p.armSwing[1] = 5;
      p.bob = 1;
      break;
    case 5:  // feet together
      p.bob = -1;
      p.foot[0] = Step(0);
      p.foot[1] = Step(0);
      break;
    case 6:  // feet apart
      p.foot[0] = Step(-15, 0, 0);
      p.foot[1] = Step(14, 2);
      p.armSwing[0] = 5;
      p.armSwing[1] = -5;
      break;
  }
  return p;
}

Pose FrontStep(bool lifted) {
  Pose p;
  p.stance = lifted ? 17 : 12;
  if (lifted) {  // the foot on the viewer's left lifted and pointing out to the left
    p.foot[0] = Step(4, 10, 72, true);
    p.foot[1] = Step(0);
    p.armSwing[0] = -4;
    p.armSwing[1] = 4;
    p.bob = -1;
  } else {
    p.foot[0] = Step(0, 0, 6);
    p.foot[1] = Step(0, 0, 6);
  }
  return p;
}

Pose Wave(int n) {  // BYE1 arms folded, BYE2 arm up diagonally, BYE3 arm level
  Pose p;
  p.stance = 19;
  p.foot[0] = Step(2, 0, 24);
  p.foot[1] = Step(2, 0, 24);
  p.arm[0] = ArmPose::Folded;
  p.arm[1] = n == 1 ? ArmPose::Folded : n == 2 ? ArmPose::RaisedDiagonal : ArmPose::Level;
  p.mouthOpen = n != 1;
  return p;
}

Pose RearStep(bool viewersLeftLifted) {
  Pose p;
  p.yaw = 180;
  p.stance = 17;
  // Seen from behind, the character's left foot (foot 1) is on the viewer's left.
  const int lifted = viewersLeftLifted ? 1 : 0;
  p.foot[lifted] = Step(-10, 12, 0, true);
  p.foot[1 - lifted] = Step(3);
  p.armSwing[lifted] = 5;
  p.armSwing[1 - lifted] = -5;
  p.bob = -1;
  return p;
}

// ---- the link pointer ----------------------------------------------------------------
// 'X' black, '.' white, ' ' transparent. The fingertip's top is at x 13, y 9.
const std::vector<std::string> kHand = {
    "                                ",  // 0
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",  // 5
    "                                ",
    "                                ",
    "                                ",
    "             XX                 ",  // 9
    "            X..X                ",  // 10
    "            X..X                ",
    "            X..X                ",
    "            X..XXX              ",
    "            X..X..XXX           ",
    "            X..X..X..XX         ",  // 15
    "        XXX X..X..X..X.X        ",
    "        X..XX..........X        ",
    "        X...X..........X        ",
    "         X..X..........X        ",
    "         X.............X        ",  // 20
    "          X............X        ",
    "          X...........X         ",
    "           X..........X         ",
    "           XXXXXXXXXXXX         ",
    "           XXXXXXXXXXXX         ",  // 25
    "           XXXXXXXXXXXX         ",  // 26
    "                                ",
    "                                ",
    "                                ",
    "                                ",  // 30
    "                                ",
};

// ---- encoding --------------------------------------------------------------------------

cairo_pattern_t* Solid(int r, int g, int b) {
  return cairo_pattern_create_rgb(r / 255.0, g / 255.0, b / 255.0);
}

void TitleLettering(cairo_t* cr) {
  LetteringStyle big;
  big.inner = 3.2;
  big.rim = 1.3;
  big.spacing = 5;
  big.maxStretch = 2.6;
  // White letters, a touch of lilac towards the baseline for some roundness.
  cairo_pattern_t* white = cairo_pattern_create_linear(0, 155, 0, 165);
  cairo_pattern_add_color_stop_rgb(white, 0, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(white, 0.55, 1, 1, 1);
  cairo_pattern_add_color_stop_rgb(white, 1, 0.86, 0.80, 0.96);
  cairo_pattern_t* purple = Solid(132, 56, 196);
  DrawLettering(cr, "TODDLE", 2, 153, 161, 14, 0, big, white, purple);
  cairo_pattern_destroy(white);
  cairo_pattern_destroy(purple);

  LetteringStyle small;
  small.inner = 2.2;
  small.rim = 1.1;
  small.spacing = 2.0;
  small.maxStretch = 1.1;
  cairo_pattern_t* green = Solid(120, 230, 90);
  cairo_pattern_t* blue = Solid(40, 90, 220);
  DrawLettering(cr, "hello!", 116, 120, 48, 16, -0.38, small, green, blue);
  cairo_pattern_destroy(green);
  cairo_pattern_destroy(blue);
}

void PreviewLettering(cairo_t* cr) {
  LetteringStyle style;
  style.inner = 5.2;
  style.rim = 1.4;
  style.spacing = 2.6;
  style.maxStretch = 1.9;
  cairo_pattern_t* rainbow = cairo_pattern_create_linear(6, 0, 210, 0);
  const int stops[7][3] = {{255, 110, 190}, {255, 150, 40}, {255, 232, 40}, {90, 220, 80},
                           {60, 220, 235},  {70, 120, 255}, {170, 90, 240}};
  for (int i = 0; i < 7; ++i)
    cairo_pattern_add_color_stop_rgb(rainbow, i / 6.0, stops[i][0] / 255.0, stops[i][1] / 255.0,
                                     stops[i][2] / 255.0);
  cairo_pattern_t* rim = Solid(255, 255, 255);
  DrawLettering(cr, "TODDLE", 4, 129, 208, 30, 0, style, rainbow, rim);
  cairo_pattern_destroy(rainbow);
  cairo_pattern_destroy(rim);
}

// At 32x32 the soft edges melt into a light title bar: darken the outermost opaque
// pixels towards brown so the figure keeps a clear outline without growing.
void DarkenIconEdges(Rgba& im) {
  auto opaque = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < im.width && y < im.height && im.at(x, y)[3] >= 128;
  };
  std::vector<bool> edge(size_t(im.width) * im.height, false);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      edge[size_t(y) * im.width + x] =
          opaque(x, y) && (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1));
  const uint8_t brown[3] = {92, 42, 18};
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (edge[size_t(y) * im.width + x])
        for (int c = 0; c < 3; ++c) im.at(x, y)[c] = uint8_t((im.at(x, y)[c] * 2 + brown[c] * 3) / 5);
}

Pose IconPose() {
  Pose p;
  p.stance = 15;
  p.foot[0] = Step(0, 0, 15);
  p.foot[1] = Step(0, 0, 15);
  p.iconStyle = true;
  return p;
}

}  // namespace

void DrawAppIcon(cairo_t* cr, double size, bool bold) {
  // The icon's placement at 32 x 32, scaled: the standing figure, its feet at the bottom edge.
  Place(cr, Placement{size / 2, 0.6 * size / 32, 0.205 * size / 32});
  Pose pose = IconPose();
  pose.iconStyle = bold;
  DrawCharacter(cr, pose);
}

Rgba AppIconPixels(int size) {
  // Up to 32 pixels the figure is drawn bold with darkened edges, as in toddle.ico.
  const bool small = size <= 32;
  Rgba icon = Render(size, size, [&](cairo_t* cr) { DrawAppIcon(cr, size, small); });
  if (small) DarkenIconEdges(icon);
  return icon;
}

std::vector<std::string> PictureNames() {
  std::vector<std::string> names;
  for (int scale : kRenderScales) {
    for (int i = 1; i <= 16; ++i) names.push_back(RenderName("walk" + std::to_string(i) + ".bmp", scale));
    for (int i = 1; i <= 3; ++i) names.push_back(RenderName("BYE" + std::to_string(i) + ".bmp", scale));
    for (const char* n : {"title.gif", "preview.gif"}) names.push_back(RenderName(n, scale));
  }
  for (const char* n : {"toddle.ico", "link.cur"}) names.push_back(n);
  return names;
}

std::vector<PictureFile> BuildPictures() {
  std::map<std::string, std::vector<uint8_t>> files;
  // The frames, the title and the preview: once as designed and once per larger render, from
  // the same vectors and with the same palette and background rules.
  for (int scale : kRenderScales) {
    // A frame: a bitmap as designed, a GIF for a larger render.
    auto frame = [&](const std::string& name, const Indexed& pixels) {
      files[RenderName(name, scale)] = scale == 1 ? WriteBmp8(pixels) : WriteGif(pixels, false);
    };
    auto put = [&](const std::string& name, std::vector<uint8_t> bytes) {
      files[RenderName(name, scale)] = std::move(bytes);
    };
    for (int i = 1; i <= 6; ++i) {
      const Pose pose = i <= 3 ? WalkFront(i) : WalkBack(i);
      const Indexed pixels = QuantizeOnBackground(RenderFrame(89, 99, kWalkPlace, pose, scale));
      frame("walk" + std::to_string(i) + ".bmp", pixels);
      // walk7..walk12 face the other way: the same pixels mirrored, on the same palette.
      frame("walk" + std::to_string(i + 6) + ".bmp", Mirror(pixels));
    }
    frame("walk13.bmp", QuantizeOnBackground(RenderFrame(165, 170, kLargePlace, FrontStep(true), scale)));
    frame("walk14.bmp", QuantizeOnBackground(RenderFrame(165, 170, kLargePlace, FrontStep(false), scale)));
    frame("walk15.bmp", QuantizeOnBackground(RenderFrame(165, 170, kLargePlace, RearStep(true), scale)));
    frame("walk16.bmp", QuantizeOnBackground(RenderFrame(165, 170, kLargePlace, RearStep(false), scale)));
    for (int i = 1; i <= 3; ++i) {
      frame("BYE" + std::to_string(i) + ".bmp", QuantizeOnBackground(RenderFrame(165, 170, kLargePlace, Wave(i), scale)));
    }

    const Rgba title = Render(
        165, 170,
        [](cairo_t* cr) {
          cairo_save(cr);
          Place(cr, kLargePlace);
          DrawCharacter(cr, Wave(1));
          cairo_restore(cr);
          TitleLettering(cr);
        },
        scale);
    put("title.gif", WriteGif(QuantizeOnBackground(title), false));

    const Rgba preview = Render(
        216, 170,
        [](cairo_t* cr) {
          cairo_save(cr);
          // A little wider than tall: the figure fills about 115 pixels across rows 2 to 118.
          Place(cr, Placement{108, 4.8, 0.73, 1.07});
          DrawCharacter(cr, Wave(1));
          cairo_restore(cr);
          PreviewLettering(cr);
        },
        scale);
    put("preview.gif", WriteGif(QuantizeOnBackground(preview), true));
  }

  Rgba icon = Render(32, 32, [](cairo_t* cr) {
    Place(cr, Placement{16, 0.6, 0.205});
    DrawCharacter(cr, IconPose());
  });
  DarkenIconEdges(icon);
  std::vector<bool> transparent;
  const Indexed iconImage = QuantizeIcon(icon, &transparent);
  files["toddle.ico"] = WriteIcon(iconImage, transparent);
  files["link.cur"] = WriteCursor(kHand, 13, 9);

  std::vector<PictureFile> out;
  for (const std::string& name : PictureNames()) {
    auto it = files.find(name);
    if (it == files.end()) throw std::logic_error("picture not built: " + name);
    out.push_back({name, it->second});
  }
  return out;
}

}  // namespace art
