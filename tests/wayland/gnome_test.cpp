// The hack on GNOME Shell (headless, two virtual monitors) while monitors go and come back: the
// shell offers no layer for a saver, so the hack covers each monitor with a fullscreen window
// of its own; after every change each monitor must be black but exactly one, which shows the
// saver, and the desktop must show nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "gnome_session.h"
#include "session.h"

namespace toddle::waylandtest {
namespace {

TEST(WaylandGnomeTest, EveryMonitorCoveredAndTheSaverOnExactlyOneAsMonitorsGoAndComeBack) {
  GnomeShell shell({"1280x720", "1024x768"});
  ASSERT_TRUE(shell.Running());
  std::vector<std::string> all;
  for (const Monitor& m : shell.Monitors()) all.push_back(m.name);
  ASSERT_EQ(all, (std::vector<std::string>{"Meta-0", "Meta-1"}));
  // Before the saver each monitor shows the desktop (the overview left), so black means covered.
  ASSERT_TRUE(WaitFor([&] { return ShowsTheDesktop(shell); }, 30s));

  std::unique_ptr<Process> hack = shell.Start({shell.Hack()}, shell.Dir() + "/hack.txt");
  Seen seen;
  std::string animated;
  ASSERT_TRUE(WaitFor([&] { return CoveredWithOneSaver(shell, seen, animated); }, 20s)) << seen.Described();

  enum class Which { Black, Saver };
  const struct {
    const char* what;
    Which goes;
  } steps[] = {
      {"a black monitor goes and comes back", Which::Black},
      {"the saver's monitor goes and comes back", Which::Saver},
  };
  int number = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string gone = step.goes == Which::Saver ? animated : (animated == all[0] ? all[1] : all[0]);
    std::vector<std::string> left = all;
    left.erase(std::find(left.begin(), left.end(), gone));
    for (const std::vector<std::string>& now : {left, all}) {
      ++number;
      const std::string animatedBefore = animated;
      ASSERT_TRUE(shell.Only(now));
      // No desktop at once; the saver on one soon (see session.h).
      const bool covered = WaitFor([&] { return CoveredWithOneSaver(shell, seen, animated) || seen.Covered(); }, kCoveredWithin);
      EXPECT_TRUE(covered) << seen.Described();
      const bool soon = WaitFor([&] { return CoveredWithOneSaver(shell, seen, animated); }, kSaverWithin);
      EXPECT_TRUE(soon) << seen.Described();
      const bool atAll = soon || WaitFor([&] { return CoveredWithOneSaver(shell, seen, animated); }, 20s);
      for (std::size_t i = 0; i < seen.frames.size(); ++i) {
        SavePng(seen.frames[i],
                ::testing::TempDir() + "/wayland_gnome_" + std::to_string(number) + "_" + seen.names[i] + ".png");
      }
      ASSERT_TRUE(atAll) << "nor later: " << seen.Described();
      // The saver stays where it was while that monitor stays.
      if (std::find(now.begin(), now.end(), animatedBefore) != now.end()) {
        EXPECT_EQ(animated, animatedBefore);
      }
      ASSERT_FALSE(hack->Ended()) << ReadText(shell.Dir() + "/hack.txt");
    }
  }
  hack->Signal(SIGTERM);
  EXPECT_EQ(hack->ExitStatus(10s), 0) << ReadText(shell.Dir() + "/hack.txt");
}

}  // namespace
}  // namespace toddle::waylandtest
