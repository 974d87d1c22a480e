// Start-up: the dispatch on the request letter, the single-instance test, the pointer loops.
#include <gtest/gtest.h>

#include "support/standin_platform.h"
#include "winapi/winapi_standin.h"
#include "program/preview/frm_saver.h"
#include "program/saver/sc2.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

namespace toddle::program {
namespace {

namespace recorded = winapi::standin;
using standin::StandInPlatform;

// Which form a command line should bring up; Nothing means start-up ends the process without
// loading any form.
enum class Opens { Saver, Settings, Preview, Nothing };

struct DispatchCase {
  const char* name;
  std::u16string commandLine;
  std::u16string mode;
  Opens opens;
  // Only the name is printed, so a failing case is reported by its name rather than by its UTF-16
  // strings.
  friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// Each case checks all four outcomes: exactly the expected one holds, and the other windows stay
// hidden or unloaded.
TEST_P(DispatchTest, OpensTheWindowOfTheRequestLetter) {
  const DispatchCase& c = GetParam();
  StandInPlatform platform;
  // A preview pane, handle 65568 (0x10020): the first window after the application window.
  ASSERT_EQ(recorded::CreateWindow("pane", {0, 0, 200, 150}, 0), 0x10020);
  platform.SetCommandLine(c.commandLine);
  // The checks come straight after ProgramRun is constructed, with no other call, so building it
  // is what runs start-up here; the command line must be set before it.
  ProgramRun run;
  Program& program = run.program;

  EXPECT_EQ(program.module1.SaverMode, c.mode);
  EXPECT_EQ(program.sc2().IsShown(), c.opens == Opens::Saver);
  EXPECT_EQ(program.ddr().IsShown(), c.opens == Opens::Settings);
  EXPECT_EQ(program.frmSAVER().IsLoaded(), c.opens == Opens::Preview);
  EXPECT_EQ(platform.ProcessEnded(), c.opens == Opens::Nothing);
  // The saver and settings windows both carry the title "Setting Window", which is the title the
  // single-instance check looks for; the preview's title differs, so a running preview does not
  // block a start.
  if (c.opens == Opens::Saver) { EXPECT_EQ(program.sc2().Caption(), "Setting Window"); }
  if (c.opens == Opens::Settings) { EXPECT_EQ(program.ddr().Caption(), "Setting Window"); }
  if (c.opens == Opens::Preview) { EXPECT_NE(program.frmSAVER().Caption(), "Setting Window"); }
}

// The mode is the second character, raised to upper case: "xs" gives "S", so the first character
// is not checked. A line shorter than two characters gives an empty mode and opens settings.
// "/c:1234" keeps only "C", and the preview's handle 65568 names the pane created above. The
// full-width letter keeps its form, so only ASCII letters are raised. A mode outside S, C and P
// ends the process.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DispatchTest,
    ::testing::Values(
        DispatchCase{"Empty", u"", u"", Opens::Settings},
        DispatchCase{"OneCharacter", u"/", u"", Opens::Settings},
        DispatchCase{"SlashLowerS", u"/s", u"S", Opens::Saver},
        DispatchCase{"HyphenUpperS", u"-S", u"S", Opens::Saver},
        DispatchCase{"LetterInFront", u"xs", u"S", Opens::Saver},
        DispatchCase{"BareS", u"s", u"", Opens::Settings},
        DispatchCase{"ConfigureWithHandle", u"/c:1234", u"C", Opens::Settings},
        DispatchCase{"Preview", u"/p 65568", u"P", Opens::Preview},
        DispatchCase{"UnknownLetter", u"/x", u"X", Opens::Nothing},
        DispatchCase{"Blank", u"/ ", u" ", Opens::Nothing},
        DispatchCase{"Digit", u"/1", u"1", Opens::Nothing},
        DispatchCase{"FullWidthS", u"/\uFF53", u"\uFF53", Opens::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker window exists before start-up for every request letter, preview included. The first
// recorded call being FindWindowA shows that this check precedes everything else, and a hit leaves
// the mode empty.
TEST(SingleInstance, AnyStartEndsWhileAMarkedWindowExists) {
  for (const char16_t* commandLine : {u"/s", u"/c", u"", u"/p 123"}) {
    StandInPlatform platform;
    recorded::CreateWindow("Setting Window", {0, 0, 10, 10}, 0);
    platform.SetCommandLine(commandLine);
    ProgramRun run;
    Program& program = run.program;
    EXPECT_TRUE(program.module1.SaverMode.empty());
    EXPECT_TRUE(model::Form::LoadedForms().empty());
    EXPECT_TRUE(platform.ProcessEnded());
    EXPECT_EQ(recorded::Calls().front(), "FindWindowA(NULL,Setting Window)");
  }
}

// Three near misses must not stop a start: another title, the marker title with a suffix, and the
// exact title on a child window.
TEST(SingleInstance, OtherWindowsDoNotStopAStart) {
  StandInPlatform platform;
  recorded::CreateWindow("tavrel", {0, 0, 10, 10}, 0);            // a running preview
  recorded::CreateWindow("Setting Window x", {0, 0, 10, 10}, 0);  // only an exact title counts
  const winapi::HWND32 pane = recorded::CreateWindow("pane", {0, 0, 100, 100}, 0);
  // The last argument makes the window a child of pane.
  recorded::CreateWindow("Setting Window", {0, 0, 10, 10}, 0, pane);  // a child is not top-level
  platform.SetCommandLine(u"/s");
  Program program;
  // Main runs start-up against the Program built on the line above, so sc2 of that program is the
  // one checked.
  Main();
  EXPECT_TRUE(program.sc2().IsShown());
}

// The marker is present only while the saver is loaded, so a second start is refused exactly as
// long as a saver runs.
TEST(SingleInstance, TheSaverWindowItselfMarksTheProcess) {
  StandInPlatform platform;
  platform.SetCommandLine(u"/s");
  Program program;
  Main();
  EXPECT_NE(winapi::FindWindowA(nullptr, "Setting Window"), 0);
  program.sc2().Unload();
  EXPECT_EQ(winapi::FindWindowA(nullptr, "Setting Window"), 0);
}

// Starting display count, then the count and number of recorded calls after HideCursor, and the
// same after RestoreCursor.
struct CursorCase {
  int start;
  int afterHide;
  int hideCalls;
  int afterRestore;
  int restoreCalls;
  friend void PrintTo(const CursorCase& c, std::ostream* os) { *os << "count " << c.start; }
};

class CursorLoopTest : public ::testing::TestWithParam<CursorCase> {};

// From the cases: HideCursor calls at least once and stops at the first negative count (2 gives 1,
// 0, -1: three calls; -1 gives -2: one call). RestoreCursor calls until the count reaches 0 (-6
// needs six calls).
TEST_P(CursorLoopTest, HideThenRestore) {
  const CursorCase& c = GetParam();
  StandInPlatform platform;
  recorded::CursorCount() = c.start;
  HideCursor();
  EXPECT_EQ(recorded::CursorCount(), c.afterHide);
  EXPECT_EQ(static_cast<int>(recorded::Calls().size()), c.hideCalls);
  // Clearing here makes the second call count cover RestoreCursor alone.
  recorded::ClearCalls();
  RestoreCursor();
  EXPECT_EQ(recorded::CursorCount(), c.afterRestore);
  EXPECT_EQ(static_cast<int>(recorded::Calls().size()), c.restoreCalls);
}

INSTANTIATE_TEST_SUITE_P(StartingCounts, CursorLoopTest,
                         ::testing::Values(CursorCase{0, -1, 1, 0, 1},   // the usual case
                                           CursorCase{2, -1, 3, 0, 1},   // shown several times over
                                           CursorCase{-1, -2, 1, 0, 2},  // already hidden by someone
                                           CursorCase{-5, -6, 1, 0, 6}),
                         [](const auto& info) {
                           // Test names may not contain '-', so a start of -5 is named "Minus5"
                           // and 2 is named "Count2".
                           const int start = info.param.start;
                           return (start < 0 ? "Minus" : "Count") + std::to_string(start < 0 ? -start : start);
                         });

TEST(CursorLoops, ReadTheCountAsSixteenBits) {
  StandInPlatform platform;
  // 65535 reads as -1 in 16 bits: hidden after one call.
  recorded::CursorCount() = 65536;
  HideCursor();
  EXPECT_EQ(recorded::CursorCount(), 65535);
  EXPECT_EQ(recorded::Calls().size(), 1u);
}

// A program destroyed while a window is loaded (a fixture or host that ends early) unloads it
// first: no timer or window of a destroyed form may fire afterwards.
TEST(ProgramLifetime, DestroyingTheProgramUnloadsItsWindows) {
  StandInPlatform platform;
  platform.SetCommandLine(u"/s");
  {
    ProgramRun run;
    ASSERT_TRUE(run.program.sc2().IsLoaded());
    // A negative count shows the saver hid the pointer on load; the checks after the block show
    // destruction undid it.
    ASSERT_LT(recorded::CursorCount(), 0);
  }
  EXPECT_TRUE(model::Form::LoadedForms().empty());
  EXPECT_EQ(recorded::CursorCount(), 0) << "the saver's Unload handler did not run";
  EXPECT_TRUE(platform.ProcessEnded());
  // Advancing the clock after destruction would expose any timer left behind by the unloaded
  // saver.
  platform.AdvanceMs(1000);  // Timer1 of the destroyed window must not fire
}

// A form destroyed on its own while loaded takes its window and timers with it.
TEST(ProgramLifetime, DestroyingALoadedFormRemovesItsWindow) {
  StandInPlatform platform;
  // Sc2 is built from module1, so module1 is declared outside the inner block to outlive it.
  Module1 module1;
  winapi::HWND32 window = 0;
  {
    Sc2 sc2(module1);
    sc2.Load();
    window = sc2.hWnd();
    ASSERT_NE(recorded::Find(window), nullptr);
  }
  // The destructor of the loaded Sc2 alone removed the window record; nothing called Unload.
  EXPECT_EQ(recorded::Find(window), nullptr);
  EXPECT_TRUE(model::Form::LoadedForms().empty());
  platform.AdvanceMs(1000);
}

}  // namespace
}  // namespace toddle::program
