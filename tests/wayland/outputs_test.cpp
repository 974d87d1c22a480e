// Outputs that come and go while the hack runs, on a sway nested in the test's headless one
// (whose own outputs cannot be unplugged): after every change each output of the nested sway
// is covered, black, but exactly one, which shows the saver. sway moves the workspaces of an
// output that goes to another output and may show one of them there; the hack's covers must
// follow, and the saver must move to a covered output when its own goes, or come back on an
// output that comes when none was left; and one of the covers keeps the keyboard, so that a key
// still ends it.
#include <gtest/gtest.h>

#include <algorithm>

#include "session.h"

namespace toddle::waylandtest {
namespace {

enum class Change { Add, RemoveAnimated, RemoveBlack };

struct Step {
  const char* what;
  Change change;
};

// Every output black but exactly one, which shows the saver (see session.h).
bool CoveredWithOneSaver(Sway& sway, Seen& seen, std::string& animated) {
  return CoveredWithOneSaver(sway.Outputs(), [&](const std::string& name) { return sway.Shot(name); }, seen, animated);
}

TEST(WaylandOutputsTest, EveryOutputCoveredAndTheSaverOnExactlyOneAsOutputsComeAndGo) {
  Sway outer("1280x720");
  ASSERT_TRUE(outer.Running());
  Sway sway(outer);
  ASSERT_TRUE(sway.Running());
  ASSERT_EQ(sway.Outputs(), std::vector<std::string>{"WL-1"});
  std::unique_ptr<Process> hack = sway.Start({sway.Hack()}, {}, sway.Dir() + "/hack.txt");

  Seen seen;
  std::string animated;
  ASSERT_TRUE(WaitFor([&] { return CoveredWithOneSaver(sway, seen, animated); }, 20s)) << seen.Described();

  // Each output sway makes is a window of the outer sway, tiled: every change resizes the
  // others too.
  const Step steps[] = {
      {"an output comes", Change::Add},
      {"another comes", Change::Add},
      {"the saver's output goes", Change::RemoveAnimated},
      {"a black output goes: sway moves its workspace to the saver's and shows it", Change::RemoveBlack},
      {"an output comes again", Change::Add},
      {"a black output goes again", Change::RemoveBlack},
      {"the last output, the saver's, goes", Change::RemoveAnimated},
      {"an output comes when none was left", Change::Add},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ++number;
    const std::vector<std::string> before = sway.Outputs();
    switch (step.change) {
      case Change::Add: ASSERT_FALSE(sway.AddOutput().empty()); break;
      case Change::RemoveAnimated: ASSERT_TRUE(sway.RemoveOutput(animated)); break;
      case Change::RemoveBlack: {
        const auto black = std::find_if(before.begin(), before.end(), [&](const auto& n) { return n != animated; });
        ASSERT_NE(black, before.end());
        // With the focus there (where the user worked last), sway shows its workspace on the
        // output it moves to.
        ASSERT_TRUE(sway.Command("focus output " + *black));
        ASSERT_TRUE(sway.RemoveOutput(*black));
        break;
      }
    }
    const std::vector<std::string> now = sway.Outputs();
    if (now.empty()) continue;  // nothing to cover until one comes
    // Within a second of sway's telling of the change (see session.h).
    const bool stays = std::find(now.begin(), now.end(), animated) != now.end();
    ASSERT_TRUE(CoveredAfterChange([&] { return CoveredWithOneSaver(sway, seen, animated); }, Clock::now(), seen,
                                   animated, stays, "wayland_outputs_" + std::to_string(number)));
    // A key still reaches it: one of its covers has the keyboard.
    EXPECT_TRUE(WaitFor([&] { return sway.HasFocus(hack->Pid()); }, 20s)) << "no cover has the keyboard";
    ASSERT_FALSE(hack->Ended()) << ReadText(sway.Dir() + "/hack.txt");
  }
}

}  // namespace
}  // namespace toddle::waylandtest
