// The hack's idle watcher (`toddle --idle 2s`), on the idle protocols of sway
// (org_kde_kwin_idle) and KWin (ext_idle_notifier_v1), each case in a fresh session with two
// outputs: idle for the delay starts the saver, which covers both outputs with the animation on
// one; a key ends the saver and the watcher starts it again after the next idle delay; an idle
// inhibitor held by a mapped window keeps it off, and its release lets it start a delay later; a
// watcher started on a session that is already idle starts it within the delay. The saver is
// the hack run as the watcher's child; a second watcher in the session is refused; and
// SIGTERM ends the watcher, and the saver it shows, with status 0 and nothing left.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <rfb/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "idle/exit_status.h"
#include "kwin_session.h"
#include "session.h"

namespace toddle::waylandtest {
namespace {

using Clock = std::chrono::steady_clock;

// The watcher's delay (--idle 2s).
constexpr auto kDelay = 2s;
const char* const kDelayOption = "2s";
// Deadlines only: how long after the delay a start may take at the most on a busy machine (the
// compositor's timer, the watcher's start of the saver), and how long the saver may take to
// cover the outputs once it runs.
constexpr auto kStartWithin = kDelay + 20s;
constexpr auto kCoverWithin = 20s;
// The earliest a start may come after the delay began: the delay, less what KWin's timers (Qt's
// coarse timers, within 5 % of their interval) may fire early.
constexpr Ms kEarliest = Ms(kDelay) - Ms(kDelay) / 10;
// How long a watcher that must not start is watched: the delay and a margin longer than a start
// takes when nothing holds it off.
constexpr auto kHeldFor = kDelay + 4s;

// --- The two desktops --------------------------------------------------------------------------

// A session of one compositor, as the cases use it: two outputs, input that counts as the user's,
// and programs run as the session's user.
class Desk {
 public:
  virtual ~Desk() = default;
  // Up, with its outputs and its input.
  virtual bool Ready() const = 0;
  // The idle protocol the compositor offers the watcher, as the watcher names it.
  virtual std::string Source() const = 0;
  virtual const std::string& Dir() const = 0;
  virtual std::string Hack() = 0;
  virtual std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const std::string& output) = 0;
  // The command line that runs `argv` as the session's user, in the session.
  virtual std::vector<std::string> Command(const std::vector<std::string>& argv) = 0;
  // A pointer movement: the user is there.
  virtual bool Touch() = 0;
  // A key pressed and released, sent where the saver of process `saver` gets it.
  virtual bool PressKey(pid_t saver) = 0;
  virtual std::vector<std::string> Outputs() = 0;
  virtual Frame Shot(const std::string& output) = 0;
};

// A headless sway with a second output, and wayvnc's pointer and keyboard.
class SwayDesk : public Desk {
 public:
  SwayDesk() : sway_("640x480") {
    if (!sway_.Running() || !sway_.Command("create_output") ||
        !sway_.Command("output HEADLESS-2 resolution 640x480 position 640 0")) {
      return;
    }
    vnc_ = std::make_unique<Vnc>(sway_);
  }
  bool Ready() const override { return vnc_ && vnc_->Connected(); }
  std::string Source() const override { return "org_kde_kwin_idle"; }
  const std::string& Dir() const override { return sway_.Dir(); }
  std::string Hack() override { return sway_.Hack(); }
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const std::string& output) override {
    return sway_.Start(argv, {}, output);
  }
  std::vector<std::string> Command(const std::vector<std::string>& argv) override {
    struct stat runtime {};
    stat(sway_.RuntimeDir().c_str(), &runtime);
    return SessionCommand(runtime.st_uid, Dir(), sway_.Environment(), argv);
  }
  bool Touch() override { return vnc_->MovePointer(100 + 10 * (++touches_ % 2), 100); }
  bool PressKey(pid_t saver) override {
    // sway may show the saver a moment before it gives it the keyboard.
    WaitFor([&] { return sway_.HasFocus(saver); }, 10s);
    return vnc_->PressKey(XK_a);
  }
  std::vector<std::string> Outputs() override { return sway_.Outputs(); }
  Frame Shot(const std::string& output) override { return sway_.Shot(output); }

 private:
  Sway sway_;
  std::unique_ptr<Vnc> vnc_;
  int touches_ = 0;
};

// KWin with two outputs, a desktop of one colour under the windows (KWin alone shows black, which
// would hide an output the saver leaves uncovered), and fake input.
class KWinDesk : public Desk {
 public:
  KWinDesk() : kwin_("640x480", 2) {
    if (!kwin_.Running()) return;
    desktop_ = std::make_unique<Desktop>(kwin_, 0x305878);
    if (!WaitFor([&] { return desktop_->Shown(kwin_); }, 20s)) return;
    input_ = std::make_unique<FakeInput>(kwin_);
  }
  bool Ready() const override { return input_ && input_->Connected(); }
  std::string Source() const override { return "ext_idle_notifier_v1"; }
  const std::string& Dir() const override { return kwin_.Dir(); }
  std::string Hack() override { return kwin_.Hack(); }
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const std::string& output) override {
    return kwin_.Start(argv, {}, output);
  }
  std::vector<std::string> Command(const std::vector<std::string>& argv) override { return kwin_.Command(argv); }
  bool Touch() override { return input_->MovePointer(100 + 10 * (++touches_ % 2), 100); }
  bool PressKey(pid_t) override { return input_->PressKey(KEY_A); }
  std::vector<std::string> Outputs() override { return kwin_.Outputs(); }
  Frame Shot(const std::string& output) override { return kwin_.Shot(output); }

 private:
  KWin kwin_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<FakeInput> input_;
  int touches_ = 0;
};

// --- The programs in the session -----------------------------------------------------------------

// The tests' inhibiting window (tests/wayland/inhibitor), driven through its standard input:
// each command returns once the compositor has handled it.
class Inhibitor {
 public:
  explicit Inhibitor(Desk& desk) : program_(desk.Command({CopyForSession(TODDLE_IDLE_INHIBITOR, desk.Dir())})) {
    mapped_ = program_.Read(30s) == "ready";
  }

  bool Mapped() const { return mapped_; }
  bool Send(const std::string& command) { return mapped_ && program_.Ask(command) == "ok"; }

 private:
  LineProgram program_;
  bool mapped_ = false;
};

// `toddle --idle 2s` in the session, its output kept in a file.
class Watcher {
 public:
  Watcher(Desk& desk, const std::string& name)
      : hack_(desk.Hack()), output_(desk.Dir() + "/" + name + ".txt") {
    process_ = desk.Start({hack_, "--idle", kDelayOption}, output_);
  }
  pid_t Pid() const { return process_->Pid(); }
  Process& process() { return *process_; }
  std::string Output() const { return ReadText(output_); }
  // Its first line, once it has printed it in full; empty when none came within `within`.
  std::string FirstLine(Ms within) const {
    std::string text;
    WaitFor([&] { return (text = Output()).find('\n') != std::string::npos; }, within);
    return text.substr(0, text.find('\n'));
  }
  // The saver it started: a running process of the hack whose parent it is; 0 when none.
  pid_t Saver() const {
    for (pid_t p : ProcessesOf(hack_)) {
      if (p != Pid() && ParentOf(p) == Pid()) return p;
    }
    return 0;
  }

 private:
  std::string hack_, output_;
  std::unique_ptr<Process> process_;
};

// --- The cases ---------------------------------------------------------------------------------

enum class Step {
  Touch,           // input: the session is in use
  StayIdle,        // no input for longer than the delay: the session is idle
  Inhibit,         // a mapped window holds an idle inhibitor
  Watch,           // the watcher starts and says it watches through the desktop's protocol
  SecondRefused,   // a second watcher in the session says so and ends with status 1
  NoStart,         // no saver for the delay and a margin
  Release,         // the inhibitor goes
  StartsAfterDelay,   // the saver starts, not before the delay has passed since the last input,
                      // the watcher's start or the release, and covers the outputs
  StartsWithinDelay,  // the saver starts within the delay and a margin, and covers the outputs
  KeyEndsIt,       // a key ends the saver; the watcher stays
};

struct Case {
  const char* name;
  std::vector<Step> steps;  // then SIGTERM to the watcher: status 0, nothing of the program left
};

const Case kCases[] = {
    {"IdleForTheDelayStartsTheSaver", {Step::Touch, Step::Watch, Step::StartsAfterDelay}},
    {"AKeyEndsTheSaverAndTheNextIdleDelayStartsItAgain",
     {Step::Watch, Step::StartsAfterDelay, Step::KeyEndsIt, Step::StartsAfterDelay}},
    {"AHeldInhibitorKeepsItOff", {Step::Inhibit, Step::Watch, Step::SecondRefused, Step::NoStart}},
    {"ItsReleaseStartsItAfterTheDelay",
     {Step::Inhibit, Step::Watch, Step::NoStart, Step::Release, Step::StartsAfterDelay}},
    {"AnAlreadyIdleSessionStartsItWithinTheDelay", {Step::StayIdle, Step::Watch, Step::StartsWithinDelay}},
};

enum class Compositor { Sway, KWin };

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
void PrintTo(Compositor c, std::ostream* out) { *out << (c == Compositor::Sway ? "sway" : "KWin"); }

using Param = std::tuple<Compositor, Case>;

class IdleWatcherTest : public ::testing::TestWithParam<Param> {};

TEST_P(IdleWatcherTest, Case) {
  const auto& [compositor, c] = GetParam();
  std::unique_ptr<Desk> desk;
  if (compositor == Compositor::Sway) {
    desk = std::make_unique<SwayDesk>();
  } else {
    desk = std::make_unique<KWinDesk>();
  }
  ASSERT_TRUE(desk->Ready()) << "the session did not come up with its outputs and input";
  const std::string hack = desk->Hack();
  std::unique_ptr<Inhibitor> inhibitor;
  std::unique_ptr<Watcher> watcher;
  // The last moment from which the session counts the delay again: an input, the watcher's
  // start (its idle notification's creation) or the inhibitor's release. Taken before each.
  Clock::time_point since = Clock::now();
  pid_t lastSaver = 0;
  int shots = 0;

  // Waits for a new saver and checks what it shows; with `early`, that it has not come before
  // the delay.
  auto starts = [&](bool early) {
    pid_t saver = 0;
    const bool started = WaitFor([&] { return (saver = watcher->Saver()) != 0; },
                                 std::chrono::duration_cast<Ms>(since + kStartWithin - Clock::now()));
    const Ms after = std::chrono::duration_cast<Ms>(Clock::now() - since);
    ASSERT_TRUE(started) << "no saver within " << Ms(kStartWithin).count() << " ms; the processes of the program: "
                         << ProcessesOf(hack).size() << "; the watcher said:\n" << watcher->Output();
    EXPECT_NE(saver, lastSaver);
    lastSaver = saver;
    if (early) {
      EXPECT_GE(after.count(), kEarliest.count()) << "the saver started after only " << after.count() << " ms";
    }
    Seen seen;
    std::string animated;
    const bool covered = WaitFor(
        [&] { return CoveredWithOneSaver(desk->Outputs(), [&](const auto& o) { return desk->Shot(o); }, seen, animated); },
        kCoverWithin);
    // What was seen, for a person to look at: the first time, and whenever it is wrong.
    if (++shots == 1 || !covered) {
      const std::string name = std::string(compositor == Compositor::Sway ? "sway_" : "kwin_") + c.name;
      for (std::size_t i = 0; i < seen.frames.size(); ++i) {
        SavePng(seen.frames[i], ::testing::TempDir() + "/idle_watch_" + name + "_" + std::to_string(shots) + "_" +
                                    seen.names[i] + ".png");
      }
    }
    EXPECT_TRUE(covered) << "not every output black but one with the saver: " << seen.Described();
    EXPECT_EQ(seen.names.size(), 2u) << seen.Described();
  };

  for (const Step step : c.steps) {
    switch (step) {
      case Step::Touch:
        since = Clock::now();
        ASSERT_TRUE(desk->Touch());
        break;
      case Step::StayIdle: std::this_thread::sleep_for(kDelay + 1s); break;
      case Step::Inhibit:
        if (!inhibitor) inhibitor = std::make_unique<Inhibitor>(*desk);
        ASSERT_TRUE(inhibitor->Mapped()) << "the inhibiting window did not map";
        ASSERT_TRUE(inhibitor->Send("inhibit"));
        break;
      case Step::Watch: {
        since = Clock::now();
        watcher = std::make_unique<Watcher>(*desk, "watcher");
        const std::string line = watcher->FirstLine(30s);
        ASSERT_EQ(line, std::string("toddle: watching for 2 s of idle through ") + desk->Source())
            << "the watcher said:\n" << watcher->Output();
        break;
      }
      case Step::SecondRefused: {
        Watcher second(*desk, "second-watcher");
        EXPECT_EQ(second.process().ExitStatus(20s), toddle::idle::kWatcherRunsExit)
            << "a second watcher did not end with the status of another watcher running; it said:\n"
            << second.Output();
        const std::string said = second.Output();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "a second watcher said:\n" << said;
        break;
      }
      case Step::NoStart: {
        const auto from = Clock::now();
        EXPECT_FALSE(WaitFor([&] { return watcher->Saver() != 0; }, kHeldFor))
            << "a saver " << std::chrono::duration_cast<Ms>(Clock::now() - from).count()
            << " ms into the inhibitor's hold; the watcher said:\n" << watcher->Output();
        break;
      }
      case Step::Release:
        since = Clock::now();
        ASSERT_TRUE(inhibitor->Send("release"));
        break;
      case Step::StartsAfterDelay: starts(true); break;
      case Step::StartsWithinDelay: starts(false); break;
      case Step::KeyEndsIt: {
        const pid_t saver = watcher->Saver();
        ASSERT_NE(saver, 0);
        // A key that comes before the saver has the keyboard is sent again.
        for (int attempt = 0; attempt < 5 && ProcessRunning(saver); ++attempt) {
          since = Clock::now();
          ASSERT_TRUE(desk->PressKey(saver));
          WaitFor([&] { return !ProcessRunning(saver); }, 4s);
        }
        EXPECT_FALSE(ProcessRunning(saver)) << "the saver stays after keys";
        EXPECT_TRUE(ProcessRunning(watcher->Pid())) << "the watcher went with its saver; it said:\n"
                                                    << watcher->Output();
        EXPECT_EQ(watcher->Saver(), 0);
        break;
      }
    }
    if (HasFatalFailure()) return;
  }

  // SIGTERM to the watcher alone ends it, and the saver it shows, with status 0.
  ASSERT_TRUE(watcher);
  kill(watcher->Pid(), SIGTERM);
  const std::optional<int> status = watcher->process().ExitStatus(20s);
  EXPECT_EQ(status, 0) << "killed by signal " << watcher->process().KilledBy() << "; it said:\n" << watcher->Output();
  // Nothing of the saver or of the watcher's program (toddle-idle, beside the hack) is left.
  const std::string idleProgram = std::filesystem::path(hack).replace_filename("toddle-idle").string();
  std::vector<pid_t> left;
  EXPECT_TRUE(WaitFor(
      [&] {
        left = ProcessesOf(hack);
        const std::vector<pid_t> watchers = ProcessesOf(idleProgram);
        left.insert(left.end(), watchers.begin(), watchers.end());
        return left.empty();
      },
      10s))
      << left.size() << " processes of the saver or the watcher left";
}

std::string NameOf(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param) == Compositor::Sway ? "Sway_" : "KWin_") + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleWatcherTest,
                         ::testing::Combine(::testing::Values(Compositor::Sway, Compositor::KWin),
                                            ::testing::ValuesIn(kCases)),
                         NameOf);

}  // namespace
}  // namespace toddle::waylandtest
