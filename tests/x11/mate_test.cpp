// The hack under the real MATE screen saver (Debian's mate-screensaver) on a private Xvfb, in a
// D-Bus session of the test's own and with its settings in a key file under a private home
// (GSETTINGS_BACKEND=keyfile), so that nothing outside the test changes: with the shipped
// desktop file as its only theme, `mate-screensaver-command --activate` starts the hack on the
// screen saver's window (named in XSCREENSAVER_WINDOW), whose pixels then show the saver, and
// `--deactivate` ends it; once the screen saver and the bus are stopped no process of the
// session is left.
//
// The MATE screen saver runs only hacks in its known folders (the Debian package's
// /usr/libexec/xscreensaver among them): the desktop file names the hack there, so the session
// runs in a mount namespace of its own where a folder of the test's, holding the built hack, is
// mounted over that folder. As root the session's programs run as the unprivileged user 65534;
// as another user the namespace is a user namespace where that user is root. TODDLE_X11_SHOTS
// names a folder for a screenshot of the saver in the screen saver's window.
#include <gtest/gtest.h>
#include <signal.h>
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
// Where the Debian package installs the hack, and the desktop file names it.
constexpr const char* kHackFolder = "/usr/libexec/xscreensaver";

// Running processes whose environment holds NAME=value.
std::vector<pid_t> ProcessesWithEnvironment(const std::string& name, const std::string& value) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = static_cast<pid_t>(std::stol(pid));
    if (ProcessRunning(p) && EnvironmentOf(p, name) == value) found.push_back(p);
  }
  return found;
}

class MateTest : public ::testing::Test {
 protected:
  MateTest() : server_("800x600x24") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    ASSERT_TRUE(std::filesystem::is_directory(kHackFolder))
        << kHackFolder << " is missing (Debian's xscreensaver makes it); the hack's folder is mounted over it";
    const std::string& dir = dir_.Path();
    chmod(dir.c_str(), 0755);
    // The built hack, in the folder that stands for the hacks' folder.
    hacks_ = dir + "/hacks";
    hack_ = hacks_ + "/toddle";
    std::filesystem::create_directory(hacks_);
    std::filesystem::copy_file(HackPath(), hack_);
    chmod(hacks_.c_str(), 0755);
    chmod(hack_.c_str(), 0755);
    // The shipped desktop file, as the only one besides the system's in a data folder of the
    // test's own.
    const std::string savers = dir + "/share/applications/screensavers";
    std::filesystem::create_directories(savers);
    std::filesystem::copy_file(TODDLE_HACK_DESKTOP, savers + "/toddle.desktop");
    // The session's user's home and runtime folder, the bus's socket in the latter.
    home_ = dir + "/home";
    runtime_ = dir + "/run";
    std::filesystem::create_directory(home_);
    std::filesystem::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
    }
    bus_ = "unix:path=" + runtime_ + "/bus";
    env_ = {"DISPLAY=" + server_.Name(),
            "HOME=" + home_,
            "XDG_CONFIG_HOME=" + home_ + "/.config",
            "XDG_DATA_HOME=" + home_ + "/.local/share",
            "XDG_CACHE_HOME=" + home_ + "/.cache",
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_DATA_DIRS=" + dir + "/share:/usr/local/share:/usr/share",
            "GSETTINGS_BACKEND=keyfile",
            "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            "NO_AT_BRIDGE=1"};
  }

  // The session's bus, the first process of a mount namespace where the hacks' folder is the
  // test's; every other program of the session runs in the same namespaces.
  std::unique_ptr<Process> StartBus() {
    std::vector<std::string> argv = {"unshare"};
    if (geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
    argv.insert(argv.end(), {"--mount", "--propagation", "private", "--", "sh", "-c",
                             "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"", hacks_, kHackFolder});
    const std::vector<std::string> bus = AsSessionUser({"dbus-daemon", "--session", "--nofork", "--address=" + bus_});
    argv.insert(argv.end(), bus.begin(), bus.end());
    auto process = std::make_unique<Process>(argv, Process::Setup{env_, true, dir_.Path() + "/bus.txt"});
    busPid_ = process->Pid();
    return process;
  }

  // A program of the session: in the bus's namespaces, as the session's user, in its environment.
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv, const std::string& output, bool ownGroup = false) {
    std::vector<std::string> all = {"nsenter", "--target", std::to_string(busPid_), "--mount"};
    if (geteuid() != 0) all.insert(all.end(), {"--user", "--preserve-credentials"});
    all.push_back("--");
    const std::vector<std::string> command = AsSessionUser(argv);
    all.insert(all.end(), command.begin(), command.end());
    return std::make_unique<Process>(all, Process::Setup{env_, ownGroup, output});
  }

  bool Succeeds(const std::vector<std::string>& argv) {
    auto command = Run(argv, dir_.Path() + "/command.txt");
    return command->ExitStatus(20s) == 0;
  }

  // As root, the unprivileged user 65534; as another user, that user (root of its user
  // namespace).
  static std::vector<std::string> AsSessionUser(std::vector<std::string> argv) {
    if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
  }

  std::string Log() const { return dir_.Path() + "/screensaver.txt"; }

  XServer server_;
  TempDir dir_;
  std::string hacks_, hack_, home_, runtime_, bus_;
  std::vector<std::string> env_;
  pid_t busPid_ = -1;
};

TEST_F(MateTest, ActivateRunsTheHackInTheScreenSaversWindowAndDeactivateEndsIt) {
  auto bus = StartBus();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(runtime_ + "/bus"); }, 20s))
      << "the session bus did not start:\n" << ReadText(dir_.Path() + "/bus.txt");
  // Toddle alone, no lock.
  ASSERT_TRUE(Succeeds({"gsettings", "set", "org.mate.screensaver", "mode", "single"}));
  ASSERT_TRUE(Succeeds({"gsettings", "set", "org.mate.screensaver", "themes", "['screensavers-toddle']"}));
  ASSERT_TRUE(Succeeds({"gsettings", "set", "org.mate.screensaver", "lock-enabled", "false"}));

  auto saver = Run({"mate-screensaver", "--no-daemon", "--debug"}, Log(), true);
  ASSERT_TRUE(WaitFor([&] { return Succeeds({"mate-screensaver-command", "--query"}); }, 20s))
      << "the screen saver did not answer:\n" << ReadText(Log());

  ASSERT_TRUE(Succeeds({"mate-screensaver-command", "--activate"}));
  // One hack runs, told the screen saver's window (a hack the screen saver started and ended
  // again at once, on a loaded machine, is not it).
  std::vector<pid_t> hacks;
  std::string named;
  ASSERT_TRUE(WaitFor(
      [&] {
        hacks = ProcessesOf(hack_);
        named = hacks.size() == 1 ? EnvironmentOf(hacks[0], "XSCREENSAVER_WINDOW") : "";
        return !named.empty();
      },
      20s))
      << hacks.size() << " hacks running:\n" << ReadText(Log());
  const pid_t hack = hacks[0];

  // The window it was told is not the root window.
  Display* d = server_.Connection();
  EXPECT_NE(std::strtoul(named.c_str(), nullptr, 0), DefaultRootWindow(d));

  // The screen shows the saver, drawn in the screen saver's full-screen window.
  const Frame expected = ExpectedSaver(800, 600, 1);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = Grab(d, DefaultRootWindow(d)), expected) == 0; }, 20s))
      << Differences(seen, expected) << " pixels differ from the intro";
  EXPECT_GT(LitPixels(seen, CreditTextArea(800, 600)), 100);
  if (const char* shots = std::getenv("TODDLE_X11_SHOTS")) {
    EXPECT_TRUE(SavePng(seen, std::string(shots) + "/mate.png"));
  }

  ASSERT_TRUE(Succeeds({"mate-screensaver-command", "--deactivate"}));
  EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(hack); }, 10s))
      << "the hack (PID " << hack << ") still runs after --deactivate:\n" << ReadText(Log());
  EXPECT_TRUE(saver->Started() && !saver->Ended()) << "the screen saver ended:\n" << ReadText(Log());

  // The screen saver and the bus end on SIGTERM, and no process of the session is left.
  const pid_t saverPid = saver->Pid(), busPid = bus->Pid();
  saver->Signal(SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return saver->Ended(); }, 10s)) << "the screen saver did not end on SIGTERM";
  bus->Signal(SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return bus->Ended(); }, 10s)) << "the session bus did not end on SIGTERM";
  for (const pid_t pid : {hack, saverPid, busPid}) EXPECT_FALSE(ProcessRunning(pid)) << "PID " << pid;
  EXPECT_TRUE(ProcessesWithEnvironment("DBUS_SESSION_BUS_ADDRESS", bus_).empty());
  EXPECT_TRUE(ProcessesOf(hack_).empty());
}

}  // namespace
}  // namespace toddle::x11test
