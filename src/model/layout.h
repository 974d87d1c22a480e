// Stored layouts: a form and its elements as designed, in stored order. Forms are built from
// these tables on every load; handlers then change the live elements' properties.
#pragma once

#include <string>
#include <vector>

#include "model/geometry.h"

namespace toddle::model {

enum class ElementKind { Picture, Text, Label, Button, Frame, Timer };
enum class Alignment { Left, Center, Right };
enum class FormBorder { Borderless, Sizable };

inline constexpr int kShiftJisCharset = 128;
inline constexpr int kDefaultCharset = 1;

struct FontSpec {
  std::string face;  // empty: the platform's default font for the element kind
  float points = 9;
  int weight = 400;
  bool underline = false;
  int charset = kDefaultCharset;
};

struct ElementSpec {
  std::string name;
  ElementKind kind = ElementKind::Picture;
  int container = -1;  // index of the frame that holds it, -1 for the form itself
  RectF bounds;        // relative to the container
  bool visible = true;
  bool stretch = false;
  std::string picture;  // picture file name, empty for none
  std::string text;     // Text of a text element, Caption of a label, button or frame (UTF-8)
  bool hasBackColor = false;
  Rgb backColor;
  bool hasForeColor = false;
  Rgb foreColor;
  FontSpec font;
  bool enabled = true;
  bool locked = false;
  bool border = false;  // a single border around a text element
  Alignment alignment = Alignment::Left;
  int tabIndex = -1;
  bool isDefault = false;  // the default button: Enter presses it
  int interval = 0;        // timer period in ms
  std::string mouseIcon;  // pointer picture file while the mouse is over the element
  std::string toolTip;

  // Fluent modifiers keep the layout tables readable.
  ElementSpec& Hidden() { visible = false; return *this; }
  ElementSpec& Stretched() { stretch = true; return *this; }
  ElementSpec& WithPicture(std::string file) { picture = std::move(file); return *this; }
  ElementSpec& WithText(std::string t) { text = std::move(t); return *this; }
  ElementSpec& In(int frameIndex) { container = frameIndex; return *this; }
  ElementSpec& Back(Rgb c) { hasBackColor = true; backColor = c; return *this; }
  ElementSpec& Fore(Rgb c) { hasForeColor = true; foreColor = c; return *this; }
  ElementSpec& WithFont(FontSpec f) { font = std::move(f); return *this; }
  ElementSpec& Disabled() { enabled = false; return *this; }
  ElementSpec& Locked() { locked = true; return *this; }
  ElementSpec& Bordered() { border = true; return *this; }
  ElementSpec& Aligned(Alignment a) { alignment = a; return *this; }
  ElementSpec& Tab(int index) { tabIndex = index; return *this; }
  ElementSpec& Default() { isDefault = true; return *this; }
  ElementSpec& Pointer(std::string file) { mouseIcon = std::move(file); return *this; }
  ElementSpec& Tip(std::string t) { toolTip = std::move(t); return *this; }
};

inline ElementSpec MakeElement(ElementKind kind, std::string name, float left, float top,
                               float width, float height) {
  ElementSpec e;
  e.kind = kind;
  e.name = std::move(name);
  e.bounds = {left, top, width, height};
  return e;
}
inline ElementSpec PictureBox(std::string name, float l, float t, float w, float h) {
  return MakeElement(ElementKind::Picture, std::move(name), l, t, w, h);
}
inline ElementSpec TextBox(std::string name, float l, float t, float w, float h) {
  return MakeElement(ElementKind::Text, std::move(name), l, t, w, h);
}
inline ElementSpec Label(std::string name, float l, float t, float w, float h) {
  return MakeElement(ElementKind::Label, std::move(name), l, t, w, h);
}
inline ElementSpec Button(std::string name, float l, float t, float w, float h) {
  return MakeElement(ElementKind::Button, std::move(name), l, t, w, h);
}
inline ElementSpec Frame(std::string name, float l, float t, float w, float h) {
  return MakeElement(ElementKind::Frame, std::move(name), l, t, w, h);
}
inline ElementSpec Timer(std::string name, int intervalMs) {
  ElementSpec e = MakeElement(ElementKind::Timer, std::move(name), 0, 0, 0, 0);
  e.interval = intervalMs;
  e.visible = false;
  return e;
}

struct FormSpec {
  std::string name;               // design name, e.g. "sc2"
  std::string caption = "Form1";  // as loaded
  RectF bounds;                   // Left, Top and the client size, in twips
  Rgb backColor{255, 255, 255};
  FormBorder border = FormBorder::Sizable;
  bool maximized = false;  // without a border: covers the whole screen
  bool taskbarButton = true;
  bool systemMenu = true;
  bool minMaxButtons = true;
  bool placedBySystem = true;
  std::string icon;  // picture file of the window icon, empty for none
  std::vector<ElementSpec> elements;

  // A maximised window without a border covers the whole screen, whatever its stored size.
  bool CoversScreen() const { return border == FormBorder::Borderless && maximized; }
};

}  // namespace toddle::model
