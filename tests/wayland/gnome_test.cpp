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
  // Small monitors: a look (one screenshot of the whole layout) then takes well under the
  // second a change allows, even on a busy machine.
  GnomeShell shell({"800x600", "640x480"});
  ASSERT_TRUE(shell.Running());
  std::vector<std::string> all;
  for (const Monitor& m : shell.Monitors()) all.push_back(m.name);
  ASSERT_EQ(all, (std::vector<std::string>{"Meta-0", "Meta-1"}));
  // Before the saver each monitor shows the desktop (the overview left), so black means covered.
  ASSERT_TRUE(WaitFor([&] { return ShowsTheDesktop(shell); }, 30s));

  std::unique_ptr<Process> hack = shell.Start({shell.Hack()}, {}, shell.Dir() + "/hack.txt");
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
      // The clock starts as the change is asked for; a look counts only when the shell lists
      // the new layout (see session.h).
      const bool stays = std::find(now.begin(), now.end(), animated) != now.end();
      const Clock::time_point changed = Clock::now();
      ASSERT_TRUE(shell.Only(now));
      ASSERT_TRUE(CoveredAfterChange([&] { return CoveredWithOneSaver(shell, seen, animated, now); }, changed, seen,
                                     animated, stays, "wayland_gnome_" + std::to_string(number)));
      ASSERT_FALSE(hack->Ended()) << ReadText(shell.Dir() + "/hack.txt");
    }
  }
  hack->Signal(SIGTERM);
  EXPECT_EQ(hack->ExitStatus(10s), 0) << ReadText(shell.Dir() + "/hack.txt");
}

}  // namespace
}  // namespace toddle::waylandtest
