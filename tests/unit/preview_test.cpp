// The preview window: reading the pane handle, the set-up against the pane, the unload step,
// and the ends of a preview run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/geometry.h"
#include "support/standin_platform.h"
#include "winapi/winapi_standin.h"
#include "program/preview/frm_saver.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

namespace recorded = winapi::standin;
using standin::StandInPlatform;

// The ends of the signed 32-bit range, used as expected handles at the edges; "2147483648" also
// reads as kMin32, because as an unsigned number its 32 bits are those of the lowest signed value.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// ---------------------------------------------------------------------------------------------
// The pane handle on the command line.

struct HandleCase {
  // Becomes the generated test's name through the lambda at the end of INSTANTIATE_TEST_SUITE_P,
  // so it must be unique and made only of letters and digits.
  const char* name;
  std::u16string commandLine;
  std::optional<std::int32_t> handle;  // empty: beyond the range, names no window
};

class PaneHandleTest : public ::testing::TestWithParam<HandleCase> {};

// The whole command line goes in. The cases show how it is read: the first two characters are
// skipped, as "7p 42" gives 42. Blanks and tabs are passed over, and the longest decimal number
// with sign, point and exponent is read. That number is rounded half to even and kept only if it
// lies between the lowest signed and the highest unsigned 32-bit value.
TEST_P(PaneHandleTest, ReadsTheNumberAfterTheRequestLetter) {
  const HandleCase& c = GetParam();
  EXPECT_EQ(PaneHandle(c.commandLine), c.handle);
}

// Worked rounding at the edges: "4294967294.5" rounds to even 4294967294, which is in range and
// whose 32 bits read as -2. "4294967295.5" rounds to 4294967296, one past the unsigned top, so it
// is empty. "-2147483648.5" rounds to even -2147483648, so it stays in range.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PaneHandleTest,
    ::testing::Values(
        // Where the number sits.
        HandleCase{"OneBlank", u"/p 65812", 65812},
        HandleCase{"BlanksAround", u"/p    65812   ", 65812},
        HandleCase{"TabsAround", u"/p\t65812\t", 65812},
        HandleCase{"RightAfterTheLetter", u"/p65812", 65812},
        HandleCase{"FirstCharacterNeverRead", u"7p 42", 42},
        // Signs.
        HandleCase{"Minus", u"/p -42", -42},
        HandleCase{"Plus", u"/p +42", 42},
        HandleCase{"LoneSign", u"/p -", 0},
        HandleCase{"NegativeZero", u"/p -0", 0},
        // Fractions round to the nearest whole number, halves to even.
        HandleCase{"TwoAndAHalf", u"/p 2.5", 2},
        HandleCase{"ThreeAndAHalf", u"/p 3.5", 4},
        HandleCase{"MinusTwoAndAHalf", u"/p -2.5", -2},
        HandleCase{"AboveAHalf", u"/p 2.51", 3},
        HandleCase{"BelowAHalf", u"/p 3.49", 3},
        HandleCase{"FractionOnly", u"/p .7", 1},
        HandleCase{"TrailingPoint", u"/p 12.", 12},
        HandleCase{"LonePoint", u"/p .", 0},
        // Exponents.
        HandleCase{"Exponent", u"/p 1e3", 1000},
        HandleCase{"ExponentCapitalAndSign", u"/p 1.5E+2", 150},
        HandleCase{"NegativeExponentToAHalf", u"/p 25e-1", 2},
        HandleCase{"ExponentWithoutDigits", u"/p 7e", 7},
        HandleCase{"ExponentSignWithoutDigits", u"/p 7e-x", 7},
        HandleCase{"TinyExponent", u"/p 1e-400", 0},
        // The first character that cannot continue the number ends it.
        HandleCase{"TrailingText", u"/p 123abc", 123},
        HandleCase{"BlankInside", u"/p 12 34", 12},
        HandleCase{"SecondPoint", u"/p 1.5.5", 2},
        HandleCase{"HexPrefixIsZero", u"/p 0x1F", 0},
        // No number at all reads as 0.
        HandleCase{"Colon", u"/p:65812", 0},
        HandleCase{"Letters", u"/p abc", 0},
        HandleCase{"OnlyBlanks", u"/p   ", 0},
        HandleCase{"NothingAfterTheLetter", u"/p", 0},
        HandleCase{"Empty", u"", 0},
        HandleCase{"FullWidthDigits", u"/p \uFF11\uFF12", 0},
        // The signed range as itself, the unsigned range by its 32 bits.
        HandleCase{"LowestSigned", u"/p -2147483648", kMin32},
        HandleCase{"HighestSigned", u"/p 2147483647", kMax32},
        HandleCase{"LowestUnsignedAbove", u"/p 2147483648", kMin32},
        HandleCase{"UnsignedHandle", u"/p 3000000000", static_cast<std::int32_t>(3000000000u - 4294967296u)},
        HandleCase{"HighestUnsigned", u"/p 4294967295", -1},
        HandleCase{"RoundedIntoTheRange", u"/p 4294967294.5", -2},
        HandleCase{"HalfBelowTheLowestRoundsToIt", u"/p -2147483648.5", kMin32},
        // Beyond the range: names no window.
        HandleCase{"OneAboveUnsigned", u"/p 4294967296", std::nullopt},
        HandleCase{"RoundedOutOfTheRange", u"/p 4294967295.5", std::nullopt},
        HandleCase{"OneBelowSigned", u"/p -2147483649", std::nullopt},
        HandleCase{"Huge", u"/p 1e300", std::nullopt},
        HandleCase{"BeyondDouble", u"/p 1e999", std::nullopt},
        HandleCase{"ManyDigits", u"/p 123456789012345678901234567890", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A fixture platform: the headless model, plus a record of when the window was shown (with the
// native window's state at that moment) and a hook run when the caption is set, which comes
// between sizing and attaching.

class WatchingPlatform final : public StandInPlatform {
 public:
  // Builds a 1024 x 768 pixel screen given in twips, with a separate scale per axis; at the
  // default 15 that is 15360 x 11520 twips.
  explicit WatchingPlatform(float twipsPerPixelX = 15, float twipsPerPixelY = 15)
      : StandInPlatform({1024 * twipsPerPixelX, 768 * twipsPerPixelY, twipsPerPixelX, twipsPerPixelY}) {}

  StandInPlatform& headless() { return *this; }

  // A snapshot taken at Show. Parent and style come from the recorded window store and are 0 when
  // the store has no entry for the id. Bounds are the form's bounds in twips.
  struct Shown {
    std::int32_t parent = 0;
    std::int32_t style = 0;
    model::RectF bounds;
  };
  // One entry per Show call, in order, so an empty vector means the window was never shown.
  std::vector<Shown> shows;
  // Run at most once. It fires when a form change leaves the caption equal to kPreviewCaption,
  // which happens between sizing and attaching.
  std::function<void()> onCaption;

  // Wraps every window the base creates, so every Show of every form is recorded; a null from the
  // base passes through unwrapped.
  std::unique_ptr<model::NativeWindow> CreateNativeWindow(model::Form& form) override {
    auto inner = StandInPlatform::CreateNativeWindow(form);
    if (!inner) return nullptr;
    return std::make_unique<Watched>(*this, form, std::move(inner));
  }

 private:
  // The headless window, watched.
  class Watched final : public model::NativeWindow {
   public:
    // Owns the inner window and holds references to the platform and form, so both must outlive
    // it.
    Watched(WatchingPlatform& platform, model::Form& form, std::unique_ptr<model::NativeWindow> inner)
        : platform_(platform), form_(form), inner_(std::move(inner)) {}
    std::intptr_t Id() const override { return inner_->Id(); }
    // The snapshot is taken before forwarding, so it shows the style and parent that set-up left,
    // not what showing changes.
    void Show() override {
      const recorded::Window* w = recorded::Find(static_cast<winapi::HWND32>(Id()));
      platform_.shows.push_back({w ? w->parent : 0, w ? w->style : 0, form_.Bounds()});
      inner_->Show();
    }
    // Forwards first so the inner window has seen the new caption. std::exchange clears the hook
    // before calling it, so a hook that changes the form again cannot run twice.
    void FormChanged() override {
      inner_->FormChanged();
      if (form_.Caption() == kPreviewCaption && platform_.onCaption) std::exchange(platform_.onCaption, nullptr)();
    }
    void ElementChanged(model::Element& element, const model::RectF& before, bool wasShowing) override {
      inner_->ElementChanged(element, before, wasShowing);
    }
    void CloseApplication() override { inner_->CloseApplication(); }

   private:
    WatchingPlatform& platform_;
    model::Form& form_;
    std::unique_ptr<model::NativeWindow> inner_;
  };
};

// Formats "/p <n>" in ASCII and widens each char into a char16_t, which is enough because a sign
// and digits are all ASCII; -42 gives u"/p -42".
std::u16string PreviewCommand(std::int32_t pane) {
  const std::string digits = "/p " + std::to_string(pane);
  return std::u16string(digits.begin(), digits.end());
}

// Left, top, right, bottom: 500 - 300 = 200 pixels wide and 350 - 200 = 150 high, as the size test
// at the pixel check subtracts.
constexpr winapi::RECT32 kPane200x150{300, 200, 500, 350};

// ---------------------------------------------------------------------------------------------
// The set-up.

struct SizeCase {
  const char* name;
  float twipsPerPixelX, twipsPerPixelY;
  winapi::RECT32 pane;
  // Each expected size is the pane's pixels times the twips per pixel on that axis.
  float width, height;  // twips
};

class PreviewSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Worked for AxesApart: 200 x 15 = 3000 twips wide and 150 x 12 = 1800 high. ToPixels turns 3000 /
// 15 and 1800 / 12 back into 200 x 150, the pane's size.
TEST_P(PreviewSizeTest, WindowAndPictureTakeThePaneSize) {
  const SizeCase& c = GetParam();
  WatchingPlatform platform(c.twipsPerPixelX, c.twipsPerPixelY);
  const winapi::HWND32 pane = recorded::CreateWindow("pane", c.pane, 0);
  platform.headless().SetCommandLine(PreviewCommand(pane));
  Program program;
  Main();

  FrmSaver& form = program.frmSAVER();
  ASSERT_TRUE(form.IsShown());
  EXPECT_EQ(form.Bounds(), (model::RectF{0, 0, c.width, c.height}));
  EXPECT_EQ(form.picMAIN().Bounds(), (model::RectF{0, 0, c.width, c.height}));
  // The 216 x 170 preview picture keeps the box: Stretch scales it to the pane.
  ASSERT_NE(form.picMAIN().Picture(), nullptr);
  EXPECT_EQ(form.picMAIN().Picture()->Name(), "preview.gif");
  EXPECT_EQ(form.picMAIN().Picture()->WidthPx(), 216);
  EXPECT_EQ(form.picMAIN().Picture()->HeightPx(), 170);
  EXPECT_TRUE(form.picMAIN().Stretch());
  EXPECT_TRUE(form.picMAIN().Visible());
  // Drawn, the picture covers the pane pixel for pixel.
  EXPECT_EQ(model::ToPixels(form.picMAIN().FormBounds(), c.twipsPerPixelX, c.twipsPerPixelY),
            (model::RectPx{0, 0, c.pane.right - c.pane.left, c.pane.bottom - c.pane.top}));
  EXPECT_EQ(form.Caption(), "tavrel");
}

// The pane's place never matters, only its size. {-900, 4000, -700, 4150} is still 200 x 150, so
// it gives 3000 x 2250. OtherSize is 152 x 15 = 2280 by 112 x 15 = 1680.
INSTANTIATE_TEST_SUITE_P(
    Screens, PreviewSizeTest,
    ::testing::Values(SizeCase{"FifteenTwips", 15, 15, kPane200x150, 3000, 2250},
                      SizeCase{"TwelveTwips", 12, 12, kPane200x150, 2400, 1800},
                      SizeCase{"AxesApart", 15, 12, kPane200x150, 3000, 1800},
                      SizeCase{"PlaceOnScreenPlaysNoPart", 15, 15, {-900, 4000, -700, 4150}, 3000, 2250},
                      SizeCase{"OtherSize", 15, 15, {0, 0, 152, 112}, 2280, 1680}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewSetup, CallsWindowsInOrderAndShowsOnlyInsideThePane) {
  WatchingPlatform platform;
  const winapi::HWND32 pane = recorded::CreateWindow("pane", kPane200x150, 0);
  platform.headless().SetCommandLine(PreviewCommand(pane));
  Program program;
  Main();

  const winapi::HWND32 preview = program.frmSAVER().hWnd();
  const std::string p = std::to_string(pane), h = std::to_string(preview);
  const std::int32_t childStyle = winapi::kWsChild;  // the headless popup bit cleared, WS_CHILD set
  // The list is compared whole, so an extra, missing or reordered call fails. -16 is the Win32
  // style index (GWL_STYLE), so the style is read, rewritten, and only then is the window
  // re-parented into the pane.
  EXPECT_EQ(recorded::Calls(),
            (std::vector<std::string>{
                "FindWindowA(NULL,Setting Window)",
                "GetWindowRect(" + p + ")",
                "GetWindowLongA(" + h + ",-16)",
                "SetWindowLongA(" + h + ",-16," + std::to_string(childStyle) + ")",
                "SetParent(" + h + "," + p + ")",
                "GetWindowRect(" + p + ")",  // the pane is still there: show
            }));
  // A single show, already parented to the pane and with the child style, at the full pane size.
  // This proves showing came after the style change and re-parenting, not before.
  ASSERT_EQ(platform.shows.size(), 1u);
  EXPECT_EQ(platform.shows[0].parent, pane);
  EXPECT_EQ(platform.shows[0].style, childStyle);
  EXPECT_EQ(platform.shows[0].bounds, (model::RectF{0, 0, 3000, 2250}));
  // The window keeps the application window as its owner after the re-parenting.
  EXPECT_EQ(recorded::Find(preview)->owner, platform.headless().ApplicationWindow());
}

// Skips Main. It sets the mode and loads the form directly, then runs PreviewSetup alone, so the
// style it starts from is exactly the one written below.
TEST(PreviewSetup, ClearsOnlyThePopupBit) {
  WatchingPlatform platform;
  const winapi::HWND32 pane = recorded::CreateWindow("pane", kPane200x150, 0);
  Program program;
  program.module1.SaverMode = std::u16string(1, u'P');  // (a literal assignment trips a GCC 12 -Wrestrict false alarm)
  FrmSaver& form = program.frmSAVER();
  form.Load();
  // Bits that have nothing to do with popup or child; each must come through the set-up unchanged.
  constexpr std::int32_t kClipChildren = 0x02000000, kVisible = 0x10000000, kSomeLowBits = 0x0000000C;
  recorded::Find(form.hWnd())->style = winapi::kWsPopup | kClipChildren | kVisible | kSomeLowBits;

  PreviewSetup(form, PreviewCommand(pane));

  // Only the popup bit is swapped for the child bit; the other three flags survive.
  EXPECT_EQ(recorded::Find(form.hWnd())->style, winapi::kWsChild | kClipChildren | kVisible | kSomeLowBits);
}

// ---------------------------------------------------------------------------------------------
// The unload step.

struct UnloadCase {
  const char* name;
  std::u16string saverMode;
  bool postsClose;
};

class UnloadStepTest : public ::testing::TestWithParam<UnloadCase> {};

// ClearCalls drops what Load recorded, so only the unload's calls are checked. In preview mode the
// unload asks for the owner (4 is GW_OWNER in Win32) and posts WM_CLOSE (16) with zero arguments
// to the application window. In every other mode it makes no call.
TEST_P(UnloadStepTest, PostsCloseToTheOwnerOnlyInPreviewMode) {
  const UnloadCase& c = GetParam();
  StandInPlatform platform;
  Program program;
  program.module1.SaverMode = c.saverMode;
  program.frmSAVER().Load();
  const winapi::HWND32 preview = program.frmSAVER().hWnd();
  recorded::ClearCalls();

  program.frmSAVER().Unload();

  EXPECT_FALSE(program.frmSAVER().IsLoaded());
  if (c.postsClose) {
    EXPECT_EQ(recorded::Calls(), (std::vector<std::string>{"GetWindow(" + std::to_string(preview) + ",4)",
                                                          "PostMessageA(" +
                                                              std::to_string(platform.ApplicationWindow()) +
                                                              ",16)"}));
    ASSERT_EQ(recorded::Posted().size(), 1u);
    EXPECT_EQ(recorded::Posted()[0].hwnd, platform.ApplicationWindow());
    EXPECT_EQ(recorded::Posted()[0].msg, winapi::kWmClose);
    EXPECT_EQ(recorded::Posted()[0].wParam, 0);
    EXPECT_EQ(recorded::Posted()[0].lParam, 0);
  } else {
    EXPECT_TRUE(recorded::Calls().empty());
    EXPECT_TRUE(recorded::Posted().empty());
  }
}

// The mode match is case-sensitive: only an upper-case "P" posts, and "p" behaves like saver,
// settings or an empty mode.
INSTANTIATE_TEST_SUITE_P(Modes, UnloadStepTest,
                         ::testing::Values(UnloadCase{"Preview", u"P", true},
                                           UnloadCase{"LowerCaseP", u"p", false},
                                           UnloadCase{"Saver", u"S", false},
                                           UnloadCase{"Settings", u"C", false},
                                           UnloadCase{"Empty", u"", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// How a preview run ends.

TEST(PreviewRun, ClosingThePaneEndsTheProcess) {
  StandInPlatform platform;
  const winapi::HWND32 pane = recorded::CreateWindow("pane", kPane200x150, 0);
  platform.SetCommandLine(PreviewCommand(pane));
  ProgramRun run;
  Program& program = run.program;
  ASSERT_TRUE(program.frmSAVER().IsShown());
  // The window reacts to no input and nothing in the program unloads it.
  program.frmSAVER().RaiseClick();
  program.frmSAVER().RaiseKeyDown({});
  program.frmSAVER().RaiseMouseMove({0, 0, 150, 150});
  // A minute of simulated time passes, long enough for any timer the window might hold to fire,
  // yet it stays shown and the process keeps running.
  platform.AdvanceMs(60'000);
  ASSERT_TRUE(program.frmSAVER().IsShown());
  ASSERT_FALSE(platform.ProcessEnded());

  recorded::DestroyWindow(pane);  // the window system unloads its child with it

  EXPECT_FALSE(program.frmSAVER().IsLoaded());
  // Unloading alone posts the close but does not end the process; that waits for the message to be
  // delivered below.
  ASSERT_EQ(recorded::Posted().size(), 1u);
  EXPECT_EQ(recorded::Posted()[0].hwnd, platform.ApplicationWindow());
  platform.DeliverPosted();
  EXPECT_TRUE(platform.ProcessEnded());
}

// A pane handle that names no window, in any way, ends the process at once with nothing shown.
struct NoPaneCase {
  const char* name;
  // Run once per test, at its start, so a case can create and destroy windows before the command
  // line is read.
  std::function<std::u16string()> commandLine;  // may make and destroy windows
};

class NoPaneTest : public ::testing::TestWithParam<NoPaneCase> {};

TEST_P(NoPaneTest, EndsAtOnceAndQuietly) {
  WatchingPlatform platform;
  StandInPlatform& headless = platform.headless();
  headless.SetCommandLine(GetParam().commandLine());
  ProgramRun run;
  Program& program = run.program;

  // The mode comes from the request letter even when the handle names no window, so the unload
  // step still runs in preview mode and posts its close.
  EXPECT_EQ(program.module1.SaverMode, u"P");
  EXPECT_TRUE(platform.shows.empty());
  EXPECT_FALSE(program.frmSAVER().IsLoaded());
  EXPECT_TRUE(headless.ProcessEnded());
  // The WM_CLOSE posted by the unload step finds nothing left to close.
  headless.DeliverPosted();
  EXPECT_TRUE(headless.ProcessEnded());
  // No form stays loaded, so delivering the posted close changed nothing and left nothing behind.
  EXPECT_TRUE(model::Form::LoadedForms().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Handles, NoPaneTest,
    ::testing::Values(NoPaneCase{"Zero", [] { return u"/p 0"; }},
                      NoPaneCase{"Colon", [] { return u"/p:65812"; }},
                      NoPaneCase{"NoNumber", [] { return u"/p"; }},
                      NoPaneCase{"BeyondTheRange", [] { return u"/p 4294967296"; }},
                      NoPaneCase{"StaleHandle",
                                 [] {
                                   // A real handle that is destroyed at once, so its number was
                                   // once valid but now names no window.
                                   const winapi::HWND32 pane = recorded::CreateWindow("pane", kPane200x150, 0);
                                   recorded::DestroyWindow(pane);
                                   return PreviewCommand(pane);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewRun, PaneGoneBeforeTheAttachEndsQuietly) {
  WatchingPlatform platform;
  const winapi::HWND32 pane = recorded::CreateWindow("pane", kPane200x150, 0);
  platform.headless().SetCommandLine(PreviewCommand(pane));
  // Destroys the pane when the caption is set, after sizing and before attaching, so SetParent and
  // the second pane check find it gone; the window must then unload without ever being shown.
  platform.onCaption = [pane] { recorded::DestroyWindow(pane); };
  ProgramRun run;
  Program& program = run.program;

  EXPECT_TRUE(platform.shows.empty());
  EXPECT_FALSE(program.frmSAVER().IsLoaded());
  EXPECT_TRUE(platform.headless().ProcessEnded());
}

}  // namespace
}  // namespace toddle::program
