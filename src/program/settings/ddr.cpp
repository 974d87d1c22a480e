// ddr's layout and its two handlers: the link on Label2 and the OK button.
#include "program/settings/ddr.h"

#include <string>

#include "model/platform.h"

namespace toddle::program {

using model::Alignment;
using model::FontSpec;
using model::FormBorder;
using model::FormSpec;
using model::Rgb;

FormSpec DdrLayout() {
  FormSpec f;
  f.name = "ddr";
  f.caption = "Form1";  // Main gives it the marker caption before showing it
  f.bounds = {0, 0, 3675, 2370};
  f.backColor = Rgb{255, 192, 192};
  f.border = FormBorder::Sizable;
  f.taskbarButton = true;
  f.systemMenu = true;
  f.minMaxButtons = true;
  f.placedBySystem = true;
  f.icon = "toddle.ico";

  const Rgb back = f.backColor;
  const FontSpec linkFont{"ＭＳ Ｐゴシック", 9, 400, true, model::kShiftJisCharset};
  const FontSpec noticeFont{"ＭＳ Ｐゴシック", 9.75f, 700, false, model::kShiftJisCharset};
  // The headings and the author's name are borderless text elements: they read like labels
  // but take the focus and typing. Nothing reads what is typed.
  f.elements = {
      model::Button("cmdOK", 1200, 1920, 1215, 375).WithText("OK").Default().Tab(5),
      model::Frame("Frame2", 0, 240, 3615, 1455).Back(back).Tab(0),
      model::TextBox("Text4", 240, 720, 3255, 195).In(Ddr::kFrame2).Back(back).WithText("作者ホームページ").Tab(3),
      model::TextBox("Text6", 240, 240, 1455, 195).In(Ddr::kFrame2).Back(back).WithText("制作者").Tab(2),
      model::TextBox("Text7", 600, 480, 1215, 195).In(Ddr::kFrame2).Back(back).WithText("ｔａｖｒｅｌ").Tab(1),
      model::Label("Label2", 600, 960, 2655, 255)
          .In(Ddr::kFrame2)
          .Back(back)
          .Fore({0, 0, 255})
          .WithFont(linkFont)
          .WithText(kHomePage)
          .Pointer(kLinkPointerFile)
          .Tab(4),
      model::Label("Label3", 720, 0, 2175, 255)
          .Back(back)
          .WithFont(noticeFont)
          .Aligned(Alignment::Center)
          .WithText("設定項目はありません")
          .Tip("著作権")
          .Tab(6),
  };
  return f;
}

Ddr::Ddr() : Form(DdrLayout()) {}

void Ddr::OnElementClick(model::Element& element) {
  switch (element.Index()) {
    case kLabel2:
      OpenLink();
      break;
    case kCmdOK:
      Unload();
      break;
    default:
      break;  // no other element has a handler
  }
}

void Ddr::OpenLink() { model::CurrentPlatform().Host().OpenAddress(Label2().Text()); }

}  // namespace toddle::program
