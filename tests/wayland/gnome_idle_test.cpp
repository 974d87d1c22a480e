// The idle watcher (toddle --idle) on GNOME Shell, which offers clients no idle protocol: the
// watcher asks the shell's idle monitor on the session bus, on Wayland (the shell headless, two
// virtual monitors, input through its remote desktop service) and on Xorg (the shell as the
// window manager and compositor of an Xvfb with two RandR monitors, input through XTest, the
// saver's X11 covers read from the root window). Idle is held off by a stand-in session manager
// on the session bus, whose inhibitors the shell honours. Each case is a short script of what
// happens in the session and what the watcher must do, run on both; every case ends with SIGTERM
// to the watcher while its saver shows, which must end both with status 0.
#include <gtest/gtest.h>
#include <rfb/keysym.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "gnome_session.h"

namespace toddle::waylandtest {
namespace {

using Clock = std::chrono::steady_clock;

// The idle time the watcher is given (its argument), how much later than that a busy machine
// may show the saver, and how much earlier it may be seen: the shell counts idle from when it
// handled the input, a moment before the tests hear that it has.
constexpr Ms kDelay = 4s;
constexpr const char* kDelayArgument = "4s";
constexpr Ms kLate = 10s;
constexpr Ms kEarly = 500ms;
// How long past the delay a held inhibitor must keep the saver off.
constexpr Ms kHeldMargin = 3s;

enum class Step {
  kInhibit,             // the stand-in session manager takes an inhibitor of idle
  kRelease,             // and releases it: idle counts from here
  kStayIdle,            // no input for longer than the delay
  kStartWatcher,        // toddle --idle starts and says it watches through the shell's idle monitor
  kMove,                // the pointer moves: idle counts from here
  kExpectStart,         // the saver starts the delay after idle began, not before, and covers the screen
  kExpectStartAtOnce,   // the saver starts before the delay has passed since the watcher's line
  kExpectNoStart,       // no saver for the delay and a margin after idle began
  kExpectOneSaverStays, // the delay and a margin after idle began: never two savers, and one at the end
  kEndWithKey,          // a key ends the saver (its process goes, the watcher stays); idle counts from here
};

struct IdleCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

const IdleCase kCases[] = {
    {"IdleStartsTheSaverAndAKeyEndsItThenIdleStartsItAgain",
     {Step::kStartWatcher, Step::kMove, Step::kExpectStart, Step::kEndWithKey, Step::kExpectStart}},
    {"AnInhibitorHeldBeforeTheWatcherStartsHoldsTheSaverOffUntilReleased",
     {Step::kInhibit, Step::kStartWatcher, Step::kMove, Step::kExpectNoStart, Step::kRelease, Step::kExpectStart}},
    {"AnInhibitorTakenWhileTheWatcherWaitsHoldsTheSaverOffUntilReleased",
     {Step::kStartWatcher, Step::kMove, Step::kInhibit, Step::kExpectNoStart, Step::kRelease, Step::kExpectStart}},
    // The shell fires its idle watch again the delay after a release, though it fired already.
    {"AnInhibitorThatComesAndGoesWhileTheSaverShowsStartsNoSecondSaver",
     {Step::kStartWatcher, Step::kMove, Step::kExpectStart, Step::kInhibit, Step::kRelease,
      Step::kExpectOneSaverStays}},
    {"ASessionAlreadyIdleLongerThanTheDelayStartsTheSaverAtOnce",
     {Step::kStayIdle, Step::kStartWatcher, Step::kExpectStartAtOnce}},
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Ms Until(Clock::time_point when) {
  return std::max(Ms(0), std::chrono::duration_cast<Ms>(when - Clock::now()));
}

// The session with its input and session manager, and the watcher with the savers it starts.
class GnomeIdleWatchTest : public ::testing::TestWithParam<IdleCase> {
 protected:
  // On Xorg the primary is the monitor on the right, not the one at the screen's origin (the X
  // server lists the primary first, wherever it is).
  explicit GnomeIdleWatchTest(GnomeOn on) : on_(on), shell_({"800x600", "640x480"}, on, 1) {}
  ~GnomeIdleWatchTest() override {
    // A saver whose watcher was killed at the end of a failed case would stay: end it by PID.
    watcher_.reset();
    if (!hack_.empty()) {
      for (pid_t pid : ProcessesOf(hack_)) kill(pid, SIGKILL);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(shell_.Running());
    ASSERT_TRUE(WaitFor([&] { return ShowsTheDesktop(shell_); }, 30s)) << "the desktop never shows";
    input_ = std::make_unique<GnomeInput>(shell_);
    ASSERT_TRUE(input_->Connected()) << ReadText(shell_.Dir() + "/input.log");
    manager_ = std::make_unique<StandInSessionManager>(shell_);
    ASSERT_TRUE(manager_->Running()) << ReadText(shell_.Dir() + "/session_manager.log");
    hack_ = shell_.Hack();
    ASSERT_FALSE(hack_.empty());
  }

  std::string WatcherOutput() const { return ReadText(shell_.Dir() + "/watcher.txt"); }

  // Starts the watcher and waits for its line: the line, empty when none came.
  std::string StartWatcher() {
    watcher_ = shell_.Start({hack_, "--idle", kDelayArgument}, {}, shell_.Dir() + "/watcher.txt");
    std::string line;
    WaitFor(
        [&] {
          std::istringstream lines(WatcherOutput());
          while (std::getline(lines, line)) {
            if (line.rfind("toddle: watching for ", 0) == 0) return true;
          }
          line.clear();
          return watcher_->Ended();
        },
        30s);
    return line;
  }

  // The savers the watcher shows: the hack run as its child (a process the saver makes of itself,
  // such as the leak checker's at its end, is none). More than one is a fault, which
  // `twoSavers_` keeps.
  std::vector<pid_t> Savers() {
    std::vector<pid_t> savers;
    for (pid_t pid : ProcessesOf(hack_)) {
      if (watcher_ && ParentOf(pid) == watcher_->Pid()) savers.push_back(pid);
    }
    twoSavers_ = twoSavers_ || savers.size() > 1;
    return savers;
  }
  bool OneSaver() { return Savers().size() == 1; }

  // Waits for every monitor to be black but one, which shows the saver (on Xorg the primary,
  // M2: the X11 covers put it there); the screenshots are saved for a person to look at.
  void ExpectCovered(int start) {
    Seen seen;
    std::string animated;
    const bool done = WaitFor([&] { return CoveredWithOneSaver(shell_, seen, animated); }, 20s);
    const std::string on = on_ == GnomeOn::kXorg ? "xorg" : "wayland";
    for (std::size_t i = 0; i < seen.frames.size(); ++i) {
      SavePng(seen.frames[i], ::testing::TempDir() + "/" + on + "_gnome_idle_" + GetParam().name + "_" +
                                  std::to_string(start) + "_" + seen.names[i] + ".png");
    }
    EXPECT_TRUE(done) << seen.Described();
    if (done && on_ == GnomeOn::kXorg) {
      EXPECT_EQ(animated, "M2") << "the saver is not on the primary monitor";
    }
  }

  // Runs the case's script.
  void Script();

  GnomeOn on_;
  GnomeShell shell_;
  std::unique_ptr<GnomeInput> input_;
  std::unique_ptr<StandInSessionManager> manager_;
  std::unique_ptr<Process> watcher_;
  std::string hack_;
  bool twoSavers_ = false;
};

class WaylandGnomeIdleWatchTest : public GnomeIdleWatchTest {
 protected:
  WaylandGnomeIdleWatchTest() : GnomeIdleWatchTest(GnomeOn::kWayland) {}
};

class XorgGnomeIdleWatchTest : public GnomeIdleWatchTest {
 protected:
  XorgGnomeIdleWatchTest() : GnomeIdleWatchTest(GnomeOn::kXorg) {}
};

TEST_P(WaylandGnomeIdleWatchTest, Script) { Script(); }
TEST_P(XorgGnomeIdleWatchTest, Script) { Script(); }

void GnomeIdleWatchTest::Script() {
  Clock::time_point idleSince = Clock::now(), watching = Clock::now();
  int starts = 0;
  for (const Step step : GetParam().steps) {
    switch (step) {
      case Step::kInhibit:
        ASSERT_TRUE(manager_->Inhibit());
        break;
      case Step::kRelease:
        ASSERT_TRUE(manager_->Release());
        idleSince = Clock::now();
        break;
      case Step::kStayIdle:
        // The last input was before the case began (on Wayland the input's own first events, in
        // SetUp).
        std::this_thread::sleep_for(kDelay + 1s);
        break;
      case Step::kStartWatcher: {
        const std::string line = StartWatcher();
        ASSERT_FALSE(line.empty()) << "the watcher said nothing:\n" << WatcherOutput();
        watching = Clock::now();
        EXPECT_EQ(line, "toddle: watching for 4 s of idle through org.gnome.Mutter.IdleMonitor");
        break;
      }
      case Step::kMove:
        ASSERT_TRUE(input_->MovePointer(1, 0));
        idleSince = Clock::now();
        break;
      case Step::kExpectStart: {
        SCOPED_TRACE("start " + std::to_string(++starts));
        EXPECT_FALSE(WaitFor([&] { return !Savers().empty(); }, Until(idleSince + kDelay - kEarly)))
            << "the saver started before the delay";
        ASSERT_TRUE(WaitFor([&] { return OneSaver(); }, Until(idleSince + kDelay + kLate)))
            << "no saver within " << Seconds(kDelay + kLate) << " s of idle:\n" << WatcherOutput();
        std::printf("the saver started %.2f s after idle began\n", Seconds(Clock::now() - idleSince));
        ExpectCovered(starts);
        break;
      }
      case Step::kExpectStartAtOnce: {
        SCOPED_TRACE("start " + std::to_string(++starts));
        ASSERT_TRUE(WaitFor([&] { return OneSaver(); }, Until(watching + kDelay - kEarly)))
            << "no saver at once on a session idle for longer than the delay:\n" << WatcherOutput();
        std::printf("the saver started %.2f s after the watcher's line\n", Seconds(Clock::now() - watching));
        ExpectCovered(starts);
        break;
      }
      case Step::kExpectNoStart:
        EXPECT_FALSE(WaitFor([&] { return !Savers().empty(); }, Until(idleSince + kDelay + kHeldMargin)))
            << "a saver started while idle was inhibited";
        break;
      case Step::kExpectOneSaverStays:
        WaitFor([&] { return Savers().size() > 1; }, Until(idleSince + kDelay + kLate));
        EXPECT_TRUE(WaitFor([&] { return OneSaver(); }, 20s)) << "no saver shows";
        break;
      case Step::kEndWithKey: {
        const std::vector<pid_t> savers = Savers();
        ASSERT_EQ(savers.size(), 1u);
        ASSERT_TRUE(input_->PressKey(XK_a));
        idleSince = Clock::now();
        // Gone, not a zombie: the watcher reaps its saver.
        EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(savers[0])); }, 20s))
            << "the key did not end the saver";
        break;
      }
    }
    ASSERT_FALSE(twoSavers_) << "two savers at once";
    ASSERT_TRUE(watcher_ == nullptr || !watcher_->Ended()) << "the watcher ended:\n" << WatcherOutput();
  }

  // SIGTERM while the saver shows ends the watcher and its saver, with status 0.
  ASSERT_TRUE(OneSaver());
  watcher_->Signal(SIGTERM);
  EXPECT_EQ(watcher_->ExitStatus(10s), 0) << WatcherOutput();
  EXPECT_TRUE(WaitFor([&] { return ProcessesOf(hack_).empty(); }, 10s)) << "the saver stays";
}

const auto kCaseName = [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, WaylandGnomeIdleWatchTest, ::testing::ValuesIn(kCases), kCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, XorgGnomeIdleWatchTest, ::testing::ValuesIn(kCases), kCaseName);

}  // namespace
}  // namespace toddle::waylandtest
