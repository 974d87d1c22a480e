// sc2's layout and input handlers.
#include "program/saver/sc2.h"

#include <cmath>
#include <limits>

#include "program/startup/module1.h"

namespace toddle::program {

using model::Alignment;
using model::FontSpec;
using model::FormBorder;
using model::FormSpec;
using model::PictureBox;
using model::Rgb;

FormSpec Sc2Layout() {
  FormSpec f;
  f.name = "sc2";
  f.caption = "Form1";
  f.bounds = {0, 0, 9390, 7125};
  f.backColor = Rgb{0, 0, 0};
  f.border = FormBorder::Borderless;
  f.maximized = true;
  f.taskbarButton = false;
  f.systemMenu = false;
  f.minMaxButtons = false;
  f.icon = "toddle.ico";

  const FontSpec creditFont{"ＭＳ Ｐゴシック", 14.25f, 700, false, model::kShiftJisCharset};
  auto walkStore = [](const char* name, float left, float top) {
    return PictureBox(name, left, top, 1335, 1485).Hidden().WithPicture(std::string(name) + ".bmp");
  };
  auto largeStore = [](const char* name, float left, float top, float width, float height) {
    return PictureBox(name, left, top, width, height).Hidden().Stretched().WithPicture(std::string(name) + ".bmp");
  };
  f.elements = {
      model::Timer("Timer1", 200),
      model::TextBox("Text1", 120, 2760, 2535, 420)
          .Hidden()
          .WithText("Present by tavrel")
          .Back({0, 0, 0})
          .Fore({255, 255, 192})
          .WithFont(creditFont)
          .Disabled()
          .Locked()
          .Bordered(),
      PictureBox("Image1", 240, 0, 2475, 2550).Hidden().WithPicture("title.gif"),
      PictureBox("HUM1", 0, 840, 2250, 1500),
      PictureBox("HUM2", 120, 1320, 2250, 1500),
      PictureBox("HUM3", 120, 2160, 2250, 1500),
      walkStore("walk1", 3120, 0),
      walkStore("walk3", 3120, 2760),
      walkStore("walk2", 3120, 1320),
      walkStore("walk4", 4560, 0),
      walkStore("walk6", 4680, 2640),
      walkStore("walk5", 4680, 1320),
      walkStore("walk7", 5880, 0),
      walkStore("walk9", 6000, 2640),
      walkStore("walk8", 6000, 1320),
      walkStore("walk10", 7320, 0),
      walkStore("walk12", 7320, 2640),
      walkStore("walk11", 7320, 1320),
      largeStore("walk13", 480, 4200, 1575, 1575),
      largeStore("walk14", 2160, 4200, 1635, 1695),
      largeStore("BYE1", 480, 5880, 1635, 1695),
      largeStore("BYE2", 2400, 5880, 1635, 1695),
      largeStore("BYE3", 4200, 5880, 1635, 1695),
      largeStore("walk15", 4440, 4320, 1575, 1455),
      largeStore("walk16", 6240, 4320, 1455, 1455),
  };
  return f;
}

Sc2::Sc2(Module1& module1) : Form(Sc2Layout()), module1_(module1) {}

std::int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  // nearbyint uses the default rounding mode: to nearest, ties to even.
  return static_cast<std::int32_t>(std::nearbyint(v));
}

void Sc2::OnLoad() { HideCursor(); }

void Sc2::OnUnload(bool&) { RestoreCursor(); }

void Sc2::OnClick() { Unload(); }

void Sc2::OnKeyDown(const model::KeyEvent&) { Unload(); }

void Sc2::OnMouseMove(const model::MouseEvent& e) {
  // The stored whole numbers are compared with the unrounded position, so a fractional
  // position always counts as a change.
  if (static_cast<double>(LastX) != static_cast<double>(e.x) ||
      static_cast<double>(LastY) != static_cast<double>(e.y)) {
    ++MoveCount;
  }
  if (MoveCount > 2) Unload();
  // Also after an unload: the object outlives its window.
  LastX = RoundHalfEven(e.x);
  LastY = RoundHalfEven(e.y);
}

void Sc2::OnTimer(model::Element&) { Tick(); }

// The window changed size under the saver (a window that follows its display, on the Linux
// backends): what shows is placed for the new size at once, not a tick or a walk later. The
// intro is centred again; the sprite comes inside the limits its walk keeps to.
void Sc2::OnResize(const model::ResizeEvent&) {
  if (CurrentAct() == Act::Intro) {
    if (Credit().Visible()) ShowCredit();
    return;
  }
  KeepSpriteInside();
}

}  // namespace toddle::program
