// The settings dialog: its window and layout as loaded, the link and the OK button.
#include <gtest/gtest.h>

#include <string>

#include "support/standin_platform.h"
#include "winapi/winapi_standin.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

namespace recorded = winapi::standin;
using model::ElementKind;
using standin::StandInPlatform;
using model::RectF;
using model::Rgb;

constexpr Rgb kPink{255, 192, 192};

// A settings run as the host starts it: Main with the configure request.
struct SettingsRun {
  StandInPlatform platform;
  ProgramRun run = (platform.SetCommandLine(u"/c"), ProgramRun());
  Program& program = run.program;
  // Each call reaches the dialog through program, so every test sees the Ddr that this run's Main
  // opened.
  Ddr& ddr() { return program.ddr(); }
};

TEST(DdrWindow, IsShownAsTheLayoutDescribes) {
  SettingsRun run;
  Ddr& ddr = run.ddr();
  // ASSERT rather than EXPECT, so the caption, size and spec checks below never run against a
  // dialog that is not shown.
  ASSERT_TRUE(ddr.IsShown());
  EXPECT_EQ(ddr.Caption(), "Setting Window");
  EXPECT_EQ(ddr.Width(), 3675);
  EXPECT_EQ(ddr.Height(), 2370);
  const model::FormSpec& spec = ddr.Spec();
  EXPECT_EQ(spec.backColor, kPink);
  EXPECT_EQ(spec.border, model::FormBorder::Sizable);
  EXPECT_FALSE(spec.maximized);
  EXPECT_TRUE(spec.taskbarButton);
  EXPECT_TRUE(spec.systemMenu);
  EXPECT_TRUE(spec.minMaxButtons);
  EXPECT_TRUE(spec.placedBySystem);
  // The same icon file as the saver window's.
  EXPECT_EQ(spec.icon, "toddle.ico");
  // Ties the dialog's icon to the saver layout's icon, so renaming the file in only one of the two
  // layouts fails here.
  EXPECT_EQ(spec.icon, Sc2Layout().icon);
}

// One expected element, compared field by field with the dialog's element at the same index.
struct ElementRow {
  const char* name;
  ElementKind kind;
  const char* container;  // nullptr: the window
  RectF onWindow;         // Left, Top, Width, Height on the window's client area
  int tabIndex;
  const char* text;
};

// Every element with its place on the window (a frame's offset added for the elements it
// holds), its container, tab index and content, in stored order.
const ElementRow kRows[] = {
    {"cmdOK", ElementKind::Button, nullptr, {1200, 1920, 1215, 375}, 5, "OK"},
    {"Frame2", ElementKind::Frame, nullptr, {0, 240, 3615, 1455}, 0, ""},
    {"Text4", ElementKind::Text, "Frame2", {240, 960, 3255, 195}, 3, "作者ホームページ"},
    {"Text6", ElementKind::Text, "Frame2", {240, 480, 1455, 195}, 2, "制作者"},
    {"Text7", ElementKind::Text, "Frame2", {600, 720, 1215, 195}, 1, "ｔａｖｒｅｌ"},
    {"Label2", ElementKind::Label, "Frame2", {600, 1200, 2655, 255}, 4, "https://example.com/toddle/"},
    {"Label3", ElementKind::Label, nullptr, {720, 0, 2175, 255}, 6, "設定項目はありません"},
};

// kRows is walked in step with the dialog's element indices, so the table has to keep the dialog's
// stored order, not the tab order.
TEST(DdrLayout, ElementsSitWhereTheDialogPlacesThem) {
  SettingsRun run;
  Ddr& ddr = run.ddr();
  // Checked first and fatally, so At(i) in the loop never asks for an index past the last element.
  ASSERT_EQ(ddr.ElementCount(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const ElementRow& row = kRows[i];
    const model::Element& e = ddr.At(static_cast<int>(i));
    SCOPED_TRACE(row.name);
    EXPECT_EQ(e.Name(), row.name);
    EXPECT_EQ(e.Kind(), row.kind);
    // container is an index into the same element list, and a negative value means the window
    // itself. That case is compared as an empty name against a null container in the row.
    const int container = e.Spec().container;
    EXPECT_EQ(container < 0 ? std::string() : ddr.At(container).Name(),
              row.container ? row.container : "");
    // FormBounds is window-relative with the frame's offset included, which is why the Frame2
    // children's rows hold window coordinates and not places inside the frame.
    EXPECT_EQ(e.FormBounds(), row.onWindow);
    EXPECT_EQ(e.Spec().tabIndex, row.tabIndex);
    EXPECT_EQ(e.Text(), row.text);
    EXPECT_TRUE(e.Visible());
    // Every element but the button shows the window's colour behind it.
    EXPECT_EQ(e.Spec().hasBackColor, row.kind != ElementKind::Button);
    // The colour is checked only where the element has its own back colour; for the button no
    // colour is compared.
    if (e.Spec().hasBackColor) { EXPECT_EQ(e.Spec().backColor, kPink); }
  }
}

TEST(DdrLayout, TabOrderRunsFromTheFrameThroughTheTextsToTheNotice) {
  SettingsRun run;
  // The expected name for each tab index from 0 upward. Tab 0 is the frame and tab 6 the notice
  // label, matching the tabIndex column of kRows.
  const char* const order[] = {"Frame2", "Text7", "Text6", "Text4", "Label2", "cmdOK", "Label3"};
  for (int tab = 0; tab < static_cast<int>(std::size(order)); ++tab) {
    // Counts every element holding this tab index, so a duplicate index shows as 2 and a missing
    // one as 0.
    int found = 0;
    for (std::size_t i = 0; i < run.ddr().ElementCount(); ++i) {
      const model::Element& e = run.ddr().At(static_cast<int>(i));
      if (e.Spec().tabIndex == tab) {
        ++found;
        EXPECT_EQ(e.Name(), order[tab]) << "tab index " << tab;
      }
    }
    EXPECT_EQ(found, 1) << "tab index " << tab;
  }
}

TEST(DdrLayout, FontsColoursPointerAndTooltip) {
  SettingsRun run;
  Ddr& ddr = run.ddr();

  // The link label: blue, underlined, normal weight, left aligned, with a pointer file and no
  // tooltip.
  const model::ElementSpec& link = ddr.Label2().Spec();
  EXPECT_TRUE(link.hasForeColor);
  EXPECT_EQ(link.foreColor, (Rgb{0, 0, 255}));
  EXPECT_EQ(link.font.face, "ＭＳ Ｐゴシック");
  EXPECT_EQ(link.font.points, 9.0f);
  EXPECT_EQ(link.font.weight, 400);
  EXPECT_TRUE(link.font.underline);
  EXPECT_EQ(link.font.charset, 128);
  EXPECT_EQ(link.alignment, model::Alignment::Left);
  EXPECT_EQ(link.mouseIcon, kLinkPointerFile);
  EXPECT_TRUE(link.toolTip.empty());

  // The notice label differs from the link: bold, slightly larger, centred, with a tooltip and no
  // pointer file.
  const model::ElementSpec& notice = ddr.Label3().Spec();
  EXPECT_FALSE(notice.hasForeColor);
  EXPECT_EQ(notice.font.face, "ＭＳ Ｐゴシック");
  EXPECT_EQ(notice.font.points, 9.75f);
  EXPECT_EQ(notice.font.weight, 700);
  EXPECT_FALSE(notice.font.underline);
  EXPECT_EQ(notice.font.charset, 128);
  EXPECT_EQ(notice.alignment, model::Alignment::Center);
  EXPECT_EQ(notice.toolTip, "著作権");
  EXPECT_TRUE(notice.mouseIcon.empty());

  // The button and the text elements keep the platform's default font and colours.
  for (Ddr::Index i : {Ddr::kCmdOK, Ddr::kText4, Ddr::kText6, Ddr::kText7}) {
    const model::ElementSpec& s = ddr.At(i).Spec();
    SCOPED_TRACE(s.name);
    // An empty face name is how the spec marks the platform's default font.
    EXPECT_TRUE(s.font.face.empty());
    EXPECT_FALSE(s.hasForeColor);
  }
  EXPECT_TRUE(ddr.cmdOK().Spec().isDefault);
}

TEST(DdrLayout, TextElementsTakeTheFocusAndTyping) {
  SettingsRun run;
  for (Ddr::Index i : {Ddr::kText4, Ddr::kText6, Ddr::kText7}) {
    const model::ElementSpec& s = run.ddr().At(i).Spec();
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.locked);
    EXPECT_FALSE(s.border);
  }
}

TEST(DdrLayout, TheLinkPointerAndTheIconAreLoadedWithTheWindow) {
  SettingsRun run;
  const model::PicturePtr& pointer = run.ddr().Label2().MouseIcon();
  // Fatal, because the name and size checks below dereference the pointer.
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->Name(), "link.cur");
  EXPECT_EQ(pointer->WidthPx(), 32);
  EXPECT_EQ(pointer->HeightPx(), 32);
  ASSERT_TRUE(run.ddr().Icon());
  EXPECT_EQ(run.ddr().Icon()->WidthPx(), 32);
  // No other element carries a pointer picture.
  for (Ddr::Index i : {Ddr::kCmdOK, Ddr::kFrame2, Ddr::kText4, Ddr::kText6, Ddr::kText7, Ddr::kLabel3}) {
    EXPECT_FALSE(run.ddr().At(i).MouseIcon()) << run.ddr().At(i).Name();
  }
}

TEST(DdrLink, EachClickOpensTheAddressThroughTheShellAndTheWindowStays) {
  SettingsRun run;
  Ddr& ddr = run.ddr();
  // Three clicks on one dialog. Calls are cleared before each click, so Calls() holds only that
  // click's two calls. ShellOpens is not cleared and keeps growing, so its size must equal the
  // click count.
  for (int click = 1; click <= 3; ++click) {
    recorded::ClearCalls();
    ddr.RaiseElementClick(Ddr::kLabel2);
    EXPECT_EQ(recorded::Calls(), (std::vector<std::string>{"GetDesktopWindow()", "ShellExecuteA(65536)"}));
    ASSERT_EQ(recorded::ShellOpens().size(), static_cast<std::size_t>(click));
    const recorded::ShellOpen& open = recorded::ShellOpens().back();
    EXPECT_EQ(open.hwnd, winapi::GetDesktopWindow());
    EXPECT_EQ(open.operation, std::optional<std::string>("open"));
    EXPECT_EQ(open.file, std::optional<std::string>("https://example.com/toddle/"));
    EXPECT_EQ(open.parameters, std::nullopt);
    EXPECT_EQ(open.directory, std::optional<std::string>(""));  // empty, not null
    EXPECT_EQ(open.showCmd, 5);
    // The link leaves the dialog up and the process running, unlike the OK button.
    EXPECT_TRUE(ddr.IsShown());
    EXPECT_FALSE(run.platform.ProcessEnded());
  }
}

TEST(DdrLink, OpensWhatTheLabelShowsNow) {
  SettingsRun run;
  // The address is changed before the click, so the check shows it is read from the label's text
  // when clicked, not from a fixed constant.
  run.ddr().Label2().SetText("https://example.com/other/");
  run.ddr().RaiseElementClick(Ddr::kLabel2);
  ASSERT_EQ(recorded::ShellOpens().size(), 1u);
  EXPECT_EQ(recorded::ShellOpens()[0].file, std::optional<std::string>("https://example.com/other/"));
}

TEST(DdrLink, TheAddressIsAnHttpsAddressInPlainAscii) {
  // Checked without any run. rfind(prefix, 0) == 0 is a prefix test, and each byte must lie
  // strictly between space and DEL.
  const std::string address = kHomePage;
  EXPECT_EQ(address.rfind("https://", 0), 0u);
  for (char c : address) EXPECT_TRUE(c > 0x20 && c < 0x7f) << "not plain ASCII: " << address;
}

TEST(DdrOk, ClickingOkUnloadsTheDialogAndEndsTheProcess) {
  SettingsRun run;
  // A single OK click unloads the dialog and ends the process. The caption can then no longer be
  // found, and no shell open was made.
  run.ddr().RaiseElementClick(Ddr::kCmdOK);
  EXPECT_FALSE(run.ddr().IsLoaded());
  EXPECT_TRUE(run.platform.ProcessEnded());
  EXPECT_EQ(winapi::FindWindowA(nullptr, "Setting Window"), 0);
  EXPECT_TRUE(recorded::ShellOpens().empty());
}

TEST(DdrOk, OtherElementsHaveNoHandler) {
  SettingsRun run;
  // Each other element gets an element click, then a window click and a key-down with code 13.
  // None of these may hide the dialog or make any recorded platform call.
  for (Ddr::Index i : {Ddr::kFrame2, Ddr::kText4, Ddr::kText6, Ddr::kText7, Ddr::kLabel3}) {
    recorded::ClearCalls();
    run.ddr().RaiseElementClick(i);
    run.ddr().RaiseClick();
    run.ddr().RaiseKeyDown({13, 0});
    EXPECT_TRUE(run.ddr().IsShown()) << run.ddr().At(i).Name();
    EXPECT_TRUE(recorded::Calls().empty()) << run.ddr().At(i).Name();
  }
}

}  // namespace
}  // namespace toddle::program
