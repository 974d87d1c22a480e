// The hack under the idle daemon of sway desktops, Debian's swayidle, with a one-second
// timeout: once the session has been idle for a second swayidle runs the hack, which covers the
// output with the saver, and a key ends it with status 0 and nothing of it left.
#include <gtest/gtest.h>
#include <rfb/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session.h"

namespace toddle::waylandtest {
namespace {

TEST(WaylandIdleTest, SwayidleRunsTheHackAndAKeyEndsIt) {
  Sway sway("800x600");
  ASSERT_TRUE(sway.Running());
  Vnc vnc(sway);
  ASSERT_TRUE(vnc.Connected());

  // The command line a user gives swayidle, with the hack's exit status kept where the
  // session's user may write. The paths are the test's own folders.
  const std::string hack = sway.Hack();
  const std::string status = sway.RuntimeDir() + "/hack-status";
  const std::string command = "'" + hack + "'; echo $? > '" + status + "'";
  // Its own process group: a hack it starts again after the key goes with it at the end.
  auto idle = sway.Start({"swayidle", "-w", "timeout", "1", command}, {}, sway.Dir() + "/swayidle.txt", true);
  std::vector<pid_t> hacks;
  ASSERT_TRUE(WaitFor([&] { return !(hacks = ProcessesOf(hack)).empty(); }, 30s))
      << "swayidle did not run the hack:\n" << ReadText(sway.Dir() + "/swayidle.txt");
  ASSERT_EQ(hacks.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return ShowsTheSaver(sway.Shot("HEADLESS-1")); }, 20s)) << "no saver on the output";
  ASSERT_FALSE(std::filesystem::exists(status)) << "the hack ended by itself: " << ReadText(status);
  // sway may show the saver a moment before it gives it the keyboard.
  ASSERT_TRUE(WaitFor([&] { return sway.HasFocus(hacks[0]); }, 20s)) << "the hack never has the keyboard";

  ASSERT_TRUE(vnc.PressKey(XK_a));
  EXPECT_TRUE(WaitFor([&] { return ReadText(status) == "0\n"; }, 20s)) << "status: " << ReadText(status);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(hacks[0]))) << "the hack still runs";

  // swayidle ends with its group; no process of the hack is left.
  idle.reset();
  EXPECT_TRUE(ProcessesOf(hack).empty());
}

}  // namespace
}  // namespace toddle::waylandtest
