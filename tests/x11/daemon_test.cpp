// The hack under the real X11 screen-saver daemon (Debian's xscreensaver) on a private Xvfb:
// with a configuration whose only program is the built hack, `xscreensaver-command -activate`
// starts it on the daemon's window (named in XSCREENSAVER_WINDOW), whose pixels then show the
// saver, and `-deactivate` ends it with no process of it left. The daemon refuses to start
// hacks as root, so as root it runs as the unprivileged user 65534 with a home of the test's
// own. TODDLE_X11_SHOTS names a folder for a screenshot of the saver in the daemon's window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rig.h"

namespace toddle::x11test {
namespace {

constexpr uid_t kNobody = 65534;

class DaemonTest : public ::testing::Test {
 protected:
  DaemonTest() : server_("800x600x24") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    // The hack is copied where the daemon's user can run it, and the home is that user's.
    chmod(dir_.Path().c_str(), 0755);
    hack_ = dir_.Path() + "/toddle";
    home_ = dir_.Path() + "/home";
    std::filesystem::copy_file(HackPath(), hack_);
    chmod(hack_.c_str(), 0755);
    std::filesystem::create_directory(home_);
    std::ofstream config(home_ + "/.xscreensaver");
    config << "mode:\t\tone\n"
              "selected:\t0\n"
              "lock:\t\tFalse\n"
              "splash:\t\tFalse\n"
              "fade:\t\tFalse\n"
              "unfade:\t\tFalse\n"
              "timeout:\t1:00:00\n"
              "programs:\t\"Toddle\" "
           << hack_ << " --root\n";
    config.close();
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown((home_ + "/.xscreensaver").c_str(), kNobody, kNobody), 0);
    }
  }

  // A command of the daemon's, as its user, in the test's home and on the test's display.
  std::unique_ptr<Process> Run(std::vector<std::string> argv, const std::string& output, bool ownGroup = false) {
    if (geteuid() == 0) {
      argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    return std::make_unique<Process>(argv, Process::Setup{{"DISPLAY=" + server_.Name(), "HOME=" + home_}, ownGroup, output});
  }

  bool Command(const std::string& what) {
    auto command = Run({"xscreensaver-command", what}, dir_.Path() + "/command.txt");
    return command->ExitStatus(20s) == 0;
  }

  std::string DaemonLog() const { return ReadText(dir_.Path() + "/daemon.txt"); }

  XServer server_;
  TempDir dir_;
  std::string hack_, home_;
};

TEST_F(DaemonTest, ActivateRunsTheHackInTheDaemonsWindowAndDeactivateEndsIt) {
  auto daemon = Run({"xscreensaver", "-no-splash"}, dir_.Path() + "/daemon.txt", true);
  ASSERT_TRUE(WaitFor([&] { return Command("-version"); }, 20s)) << "the daemon did not answer:\n" << DaemonLog();

  ASSERT_TRUE(Command("-activate"));
  std::vector<pid_t> hacks;
  ASSERT_TRUE(WaitFor([&] { return !(hacks = ProcessesOf(hack_)).empty(); }, 20s))
      << "the daemon did not start the hack:\n" << DaemonLog();
  ASSERT_EQ(hacks.size(), 1u);

  // It was told the daemon's window, which is not the root window.
  Display* d = server_.Connection();
  const std::string named = EnvironmentOf(hacks[0], "XSCREENSAVER_WINDOW");
  ASSERT_FALSE(named.empty());
  const Window daemonWindow = std::strtoul(named.c_str(), nullptr, 0);
  EXPECT_NE(daemonWindow, DefaultRootWindow(d));

  // The screen shows the saver, drawn in the daemon's full-screen window.
  const Frame expected = ExpectedSaver(800, 600, 1);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = Grab(d, DefaultRootWindow(d)), expected) == 0; }, 20s))
      << Differences(seen, expected) << " pixels differ from the intro";
  EXPECT_GT(LitPixels(seen, CreditTextArea(800, 600)), 100);
  if (const char* shots = std::getenv("TODDLE_X11_SHOTS")) {
    EXPECT_TRUE(SavePng(seen, std::string(shots) + "/daemon.png"));
  }

  ASSERT_TRUE(Command("-deactivate"));
  EXPECT_TRUE(WaitFor([&] { return ProcessesOf(hack_).empty(); }, 10s)) << "the hack still runs after -deactivate";
}

}  // namespace
}  // namespace toddle::x11test
