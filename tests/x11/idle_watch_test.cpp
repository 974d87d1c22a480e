// The idle watcher (toddle --idle) on a private X server without a screen-saver daemon, as on
// Cinnamon, Xfce or GNOME on Xorg: two RandR monitors side by side, a session bus of the test's
// own with a stand-in session manager that holds idle off on request, and input through XTest.
// After the delay of idle the saver covers both monitors (the animation on the primary), input
// ends it and the watcher waits again; an inhibitor holds it off and its release lets it come a
// delay later; a session idle longer already gets it at once. One watcher per session; none
// where an X11 screen-saver daemon runs; SIGTERM ends the watcher and its saver with status 0.
// GNOME's idle monitor (a stand-in) coming and going while it runs; the desktop's state read at
// start and cleared when its source goes; turning it on and off, and a failed turning on.
// TODDLE_X11_SHOTS names a folder for a screenshot of both monitors covered.
// GoogleTest before Xlib's headers (through rig.h), whose Bool macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "rig.h"
#include <X11/extensions/XTest.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "idle/exit_status.h"

namespace toddle::x11test {
namespace {

constexpr int kMonitorWidth = 640, kMonitorHeight = 480;
// The desktop under everything: a colour no picture of the saver has.
constexpr unsigned long kDesktop = 0x123456;

// A private session bus (dbus-daemon) with the stand-in session manager on it.
class SessionBus {
 public:
  explicit SessionBus(const std::string& dir) : socket_(dir + "/bus") {
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket_},
        Process::Setup{{}, true, dir + "/bus.txt"});
    if (!WaitFor([&] { return std::filesystem::exists(socket_); }, 10s)) return;
    manager_ = std::make_unique<LineProgram>(std::vector<std::string>{"/usr/bin/python3", TODDLE_SESSION_MANAGER},
                                             Process::Setup{{Address()}, false, dir + "/manager.txt"});
    ready_ = manager_->Read() == "ready";
  }
  bool Ready() const { return ready_; }
  std::string Address() const { return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket_; }
  // To the session manager (tests/support/session_manager.py): "inhibit" or "release"; the
  // answer once the bus has heard of it.
  std::string Say(const std::string& command) { return manager_->Ask(command, 10s); }
  // The bus goes (the session's bus daemon ended), the session manager with it.
  void End() {
    manager_.reset();
    bus_.reset();
  }

 private:
  std::string socket_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<LineProgram> manager_;
  bool ready_ = false;
};

// A private system bus (a dbus-daemon of its own, which DBUS_SYSTEM_BUS_ADDRESS names) with the
// stand-in logind on it (tests/support/logind.py): one session, sleep, switches, its lock.
class Logind {
 public:
  explicit Logind(const std::string& dir) : socket_(dir + "/system_bus") {
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket_},
        Process::Setup{{}, true, dir + "/system_bus.txt"});
    if (!WaitFor([&] { return std::filesystem::exists(socket_); }, 10s)) return;
    logind_ = std::make_unique<LineProgram>(std::vector<std::string>{"/usr/bin/python3", TODDLE_LOGIND},
                                            Process::Setup{{Address()}, false, dir + "/logind.txt"});
    ready_ = logind_->Read() == "ready";
  }
  bool Ready() const { return ready_; }
  std::string Address() const { return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket_; }
  // "sleep", "wake", "away", "back", "locked", "unlock", "answer on|off", "state" (logind.py).
  std::string Say(const std::string& command) { return logind_->Ask(command, 10s); }
  // A field of the stand-in's state ("locks", "held", "released").
  int Count(const std::string& field) {
    const std::string state = Say("state");
    const std::size_t at = state.find(field + "=");
    return at == std::string::npos ? -1 : std::atoi(state.c_str() + at + field.size() + 1);
  }

 private:
  std::string socket_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<LineProgram> logind_;
  bool ready_ = false;
};

class IdleWatchTest : public ::testing::Test {
 protected:
  IdleWatchTest() : server_(std::to_string(2 * kMonitorWidth) + "x" + std::to_string(kMonitorHeight) + "x24") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    // Two monitors side by side: the output's own on the left (the primary), a second on the
    // right, as RandR lists a desktop's.
    const std::string size = std::to_string(kMonitorWidth) + "/169x" + std::to_string(kMonitorHeight) + "/127";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--setmonitor", "left", size + "+0+0", "screen"},
          std::vector<std::string>{"--setmonitor", "right", size + "+" + std::to_string(kMonitorWidth) + "+0", "none"},
          std::vector<std::string>{"--output", "screen", "--primary"}}) {
      std::vector<std::string> argv{"xrandr"};
      argv.insert(argv.end(), args.begin(), args.end());
      Process xrandr(argv, Process::Setup{{"DISPLAY=" + server_.Name()}, false, dir_.Path() + "/xrandr.txt"});
      ASSERT_EQ(xrandr.ExitStatus(10s), 0) << ReadText(dir_.Path() + "/xrandr.txt");
    }
    // A desktop under everything: where it shows, the saver does not cover.
    desktop_ = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 2 * kMonitorWidth, kMonitorHeight, 0,
                                   kDesktop, kDesktop);
    XMapWindow(D(), desktop_);
    XSync(D(), False);
    runtime_ = dir_.Path() + "/runtime";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    bus_ = std::make_unique<SessionBus>(dir_.Path());
    ASSERT_TRUE(bus_->Ready()) << "the stand-in session manager did not start";
  }

  Display* D() { return server_.Connection(); }

  // Input as a person gives it: a key.
  void Input() {
    XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_Shift_L), True, CurrentTime);
    XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_Shift_L), False, CurrentTime);
    XSync(D(), False);
  }

  // The watcher with `delay`; waits for its ready line (false when it does not come).
  // With the test's logind when it has started one (else a system bus that is not there), and
  // `more` options after the delay.
  std::unique_ptr<Process> StartWatcher(const std::string& delay, const std::string& output = "watcher.txt",
                                        const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv{HackPath(), "--idle", delay};
    argv.insert(argv.end(), more.begin(), more.end());
    return std::make_unique<Process>(
        argv, Process::Setup{{"DISPLAY=" + server_.Name(), "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime_,
                              bus_->Address(), "XDG_SESSION_ID=",
                              logind_ ? logind_->Address()
                                      : "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_.Path() + "/no_system_bus"},
                             false, dir_.Path() + "/" + output});
  }
  void StartLogind() {
    logind_ = std::make_unique<Logind>(dir_.Path());
    ASSERT_TRUE(logind_->Ready()) << "the stand-in logind did not start: " << ReadText(dir_.Path() + "/logind.txt");
  }
  // Whether another client (the desktop's locker) could take the keyboard and the pointer now.
  bool GrabsFree() {
    const Window root = DefaultRootWindow(D());
    const bool keyboard = XGrabKeyboard(D(), root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(D(), root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    XUngrabKeyboard(D(), CurrentTime);
    XUngrabPointer(D(), CurrentTime);
    XSync(D(), False);
    return keyboard && pointer;
  }
  bool Ready(const std::string& output = "watcher.txt", const char* through = "through X11 SYNC") {
    return WaitFor([&] { return ReadText(dir_.Path() + "/" + output).find(through) != std::string::npos; }, 15s);
  }
  std::string Said(const std::string& output = "watcher.txt") { return ReadText(dir_.Path() + "/" + output); }

  // The saver's process, a child of the watcher (other tests may run the hack meanwhile); -1
  // while none runs.
  pid_t Saver(const Process& watcher) {
    for (pid_t p : ProcessesOf(HackPath())) {
      if (ParentOf(p) == watcher.Pid()) return p;
    }
    return -1;
  }

  // Both monitors covered (none of the desktop left), the left one showing the saver (something drawn)
  // and the right one black.
  bool Covered(std::string& seen) {
    const Frame screen = Grab(D(), DefaultRootWindow(D()));
    if (screen.width != 2 * kMonitorWidth) {
      seen = "no screenshot";
      return false;
    }
    long desktop = 0, litLeft = 0, litRight = 0;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        const auto p = screen.At(x, y);
        if (p == kDesktop) ++desktop;
        if (p != 0) ++(x < kMonitorWidth ? litLeft : litRight);
      }
    }
    seen = std::to_string(desktop) + " pixels of the desktop, " + std::to_string(litLeft) + " lit on the left, " +
           std::to_string(litRight) + " lit on the right";
    const bool covered = desktop == 0 && litLeft > 0 && litRight == 0;
    if (covered && std::getenv("TODDLE_X11_SHOTS")) SavePng(screen, std::string(std::getenv("TODDLE_X11_SHOTS")) + "/idle.png");
    return covered;
  }
  ::testing::AssertionResult ShowsTheSaver(const Process& watcher, Ms within, const std::string& output = "watcher.txt") {
    std::string seen;
    if (WaitFor([&] { return Saver(watcher) > 0 && Covered(seen); }, within)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no saver covering both monitors within " << within.count()
                                         << " ms: saver process " << Saver(watcher) << ", " << seen
                                         << "\nwatcher said: " << Said(output);
  }
  // No saver and the desktop as it was, for all of `during`.
  ::testing::AssertionResult NoSaverFor(const Process& watcher, Ms during) {
    if (WaitFor([&] { return Saver(watcher) > 0; }, during)) {
      return ::testing::AssertionFailure() << "a saver started within " << during.count() << " ms";
    }
    return ::testing::AssertionSuccess();
  }

  // toddle with `args` in this session, as the user runs it in a terminal; its status.
  int RunHack(const std::vector<std::string>& args, const std::string& output,
              const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{HackPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The entries given first: of two of one name, the first counts.
    std::vector<std::string> env = environment;
    for (const std::string& e : {"DISPLAY=" + server_.Name(), std::string("WAYLAND_DISPLAY="),
                                 "XDG_RUNTIME_DIR=" + runtime_, "XDG_CONFIG_HOME=" + dir_.Path() + "/config",
                                 bus_->Address()}) {
      env.push_back(e);
    }
    Process p(argv, Process::Setup{env, false, dir_.Path() + "/" + output});
    return p.ExitStatus(40s).value_or(-1);
  }
  std::string Entry() { return ReadText(dir_.Path() + "/config/autostart/toddle-idle.desktop"); }
  // The watchers of this session: they run on their own (their own session id), so they are
  // found by their program, among those that run with this test's runtime folder (other tests
  // may run watchers meanwhile).
  std::vector<pid_t> Watchers() {
    const std::string program = std::filesystem::path(HackPath()).replace_filename("toddle-idle").string();
    std::vector<pid_t> ours;
    for (pid_t p : ProcessesOf(program)) {
      if (EnvironmentOf(p, "XDG_RUNTIME_DIR") == runtime_) ours.push_back(p);
    }
    return ours;
  }

  XServer server_;
  TempDir dir_;
  Window desktop_ = None;
  std::string runtime_;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<Logind> logind_;
};

// The five cases, in one session: idle starts it, input ends it and idle starts it again, an
// inhibitor holds it off and its release lets it come, then SIGTERM ends everything.
TEST_F(IdleWatchTest, IdleShowsTheSaverInputEndsItAndInhibitorsHoldItOff) {
  Input();
  auto watcher = StartWatcher("2s");
  ASSERT_TRUE(Ready()) << Said();

  // Idle for the delay: the saver covers both monitors.
  ASSERT_TRUE(ShowsTheSaver(*watcher, 10s));
  const pid_t first = Saver(*watcher);
  EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(first))) << "the saver is gone again";

  // Input ends it; the watcher stays and shows it again after the next idle period.
  Input();
  ASSERT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 10s)) << "a key did not end the saver";
  EXPECT_FALSE(watcher->Ended()) << Said();
  EXPECT_TRUE(ShowsTheSaver(*watcher, 10s));
  Input();
  ASSERT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 10s)) << "a key did not end the saver";

  // An inhibitor (a video playing): no saver however long the session is idle.
  ASSERT_EQ(bus_->Say("inhibit"), "inhibited");
  Input();
  EXPECT_TRUE(NoSaverFor(*watcher, 5s));
  // Its release: the saver comes a delay later, not at once (the session was idle for 5 s).
  ASSERT_EQ(bus_->Say("release"), "released");
  EXPECT_TRUE(NoSaverFor(*watcher, 1s)) << "the saver came at once, not a delay after the release";
  EXPECT_TRUE(ShowsTheSaver(*watcher, 10s));

  // SIGTERM ends the watcher and the saver it shows, with status 0.
  const pid_t saver = Saver(*watcher);
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said();
  EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(saver); }, 5s)) << "the saver outlived its watcher";
  for (pid_t p : ProcessesOf(HackPath())) {
    EXPECT_NE(EnvironmentOf(p, "XDG_RUNTIME_DIR"), runtime_) << "a saver of this session is left: " << p;
  }
}

// A session idle longer than the delay already: the saver comes at once, not a delay later.
TEST_F(IdleWatchTest, ASessionIdleAlreadyGetsTheSaverAtOnce) {
  Input();
  std::this_thread::sleep_for(5s);
  auto watcher = StartWatcher("4s");
  ASSERT_TRUE(Ready()) << Said();
  EXPECT_TRUE(ShowsTheSaver(*watcher, 3s));
}

// What keeps a watcher from starting: one already watching the session, or a screen-saver daemon
// that runs hacks itself (it marks a window with its version).
TEST_F(IdleWatchTest, OneWatcherPerSessionAndNoneBesideADaemon) {
  auto watcher = StartWatcher("5");
  ASSERT_TRUE(Ready()) << Said();
  auto second = StartWatcher("5", "second.txt");
  EXPECT_EQ(second->ExitStatus(10s), toddle::idle::kWatcherRunsExit);
  EXPECT_NE(Said("second.txt").find("already runs in this session"), std::string::npos) << Said("second.txt");
  watcher->Signal(SIGTERM);
  ASSERT_EQ(watcher->ExitStatus(10s), 0) << Said();

  const Window daemon = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 1, 1, 0, 0, 0);
  const char version[] = "6.06";
  XChangeProperty(D(), daemon, XInternAtom(D(), "_SCREENSAVER_VERSION", False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(version), sizeof version - 1);
  XSync(D(), False);
  auto beside = StartWatcher("5", "beside.txt");
  EXPECT_EQ(beside->ExitStatus(10s), toddle::idle::kX11DaemonExit);
  const std::string said = Said("beside.txt");
  EXPECT_NE(said.find("screen-saver daemon already runs"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The user's one command to turn it on, and one to turn it off: an autostart entry that runs the
// watcher with the delay chosen, the watcher of this session started at once (in place of one
// with another delay), and both gone again.
// On GNOME, whose own blank (and lock) comes after 5 minutes unless changed, a delay at or past
// it is answered with how to change either; a shorter one is not.
TEST_F(IdleWatchTest, AutostartTurnsTheWatcherOnAndOff) {
  // GNOME's settings as GLib reads them, from a file of the test's own (GNOME's defaults).
  const std::vector<std::string> gnome{"XDG_CURRENT_DESKTOP=GNOME", "GSETTINGS_BACKEND=keyfile"};
  ASSERT_EQ(RunHack({"--autostart", "10"}, "on.txt", gnome), 0) << Said("on.txt");
  EXPECT_NE(Entry().find("Exec=\"" + HackPath() + "\" --idle 10\n"), std::string::npos) << Entry();
  EXPECT_NE(Said("on.txt").find("GNOME blanks and locks the screen after 5 min of idle (Settings, Power, Screen "
                                "Blank), at or before Toddle's 10 min"),
            std::string::npos)
      << Said("on.txt");
  ASSERT_EQ(Watchers().size(), 1u) << "no watcher started";
  const pid_t first = Watchers()[0];

  // Again with another delay: the entry says it, and one watcher runs, a new one.
  ASSERT_EQ(RunHack({"--autostart", "90s"}, "again.txt", gnome), 0) << Said("again.txt");
  EXPECT_EQ(Said("again.txt").find("GNOME"), std::string::npos) << Said("again.txt");
  EXPECT_NE(Entry().find("--idle 90s\n"), std::string::npos) << Entry();
  ASSERT_EQ(Watchers().size(), 1u);
  EXPECT_NE(Watchers()[0], first) << "the watcher with the old delay still runs";

  ASSERT_EQ(RunHack({"--autostart", "off"}, "off.txt"), 0) << Said("off.txt");
  EXPECT_EQ(Entry(), "");
  EXPECT_TRUE(WaitFor([&] { return Watchers().empty(); }, 5s)) << "the watcher still runs";
}

// Turning it on where a watcher cannot run (the display named is gone; the session's bus takes
// connections but never answers, as a desktop service that hangs): the command says why, and
// the entry and the watcher that were there are as they were, with no watcher of its own left.
TEST_F(IdleWatchTest, AFailedAutostartKeepsTheEarlierSetting) {
  // A bus that never answers: a socket that is listened on, never read.
  const std::string silent = dir_.Path() + "/silent";
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", silent.c_str());
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(socket, 16), 0);

  ASSERT_EQ(RunHack({"--autostart", "10"}, "on.txt"), 0) << Said("on.txt");
  const std::string entry = Entry();
  ASSERT_EQ(Watchers().size(), 1u) << "no watcher started";
  const pid_t earlier = Watchers()[0];

  struct Case {
    const char* name;
    std::vector<std::string> args, environment;
    const char* said;
  };
  const Case cases[] = {
      {"display gone", {"--autostart", "5", "--display", ":99"}, {}, "no display"},
      {"bus silent", {"--autostart", "5"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + silent}, "did not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = std::string(c.name) + ".txt";
    EXPECT_EQ(RunHack(c.args, output, c.environment), 1) << Said(output);
    EXPECT_NE(Said(output).find(c.said), std::string::npos) << Said(output);
    EXPECT_NE(Said(output).find("the earlier setting is kept"), std::string::npos) << Said(output);
    EXPECT_EQ(Entry(), entry);
    EXPECT_TRUE(WaitFor([&] { return Watchers() == std::vector<pid_t>{earlier}; }, 5s))
        << Watchers().size() << " watchers; the earlier one " << (ProcessRunning(earlier) ? "runs" : "is gone");
  }
  close(socket);
  ASSERT_EQ(RunHack({"--autostart", "off"}, "off.txt"), 0) << Said("off.txt");
}

// GNOME's idle monitor that comes after the watcher started (the shell started late, or again
// with Alt+F2 r on Xorg), goes and comes back: each time it comes the watcher adds its watch
// and shows the saver when the monitor says so (and not by the X server's counter meanwhile);
// while it is gone the counter does.
TEST_F(IdleWatchTest, GnomesIdleMonitorComingGoingAndComingBack) {
  Input();
  auto watcher = StartWatcher("3s");
  ASSERT_TRUE(Ready()) << Said();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      // The stand-in monitor (tests/support/idle_monitor.py): "added MS" for each watch,
      // "fire" sends WatchFired.
      LineProgram monitor({"/usr/bin/python3", TODDLE_IDLE_MONITOR},
                          Process::Setup{{bus_->Address()}, false, dir_.Path() + "/monitor.txt"});
      ASSERT_EQ(monitor.Read(), "ready");
      ASSERT_EQ(monitor.Read(10s), "added 3000") << Said();
      Input();
      EXPECT_TRUE(NoSaverFor(*watcher, 5s)) << "the X server's counter showed the saver beside GNOME's monitor";
      ASSERT_EQ(monitor.Ask("fire"), "fired");
      ASSERT_TRUE(ShowsTheSaver(*watcher, 10s));
      Input();
      ASSERT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 10s)) << "a key did not end the saver";
    }
    // The monitor has gone: the counter shows it after the delay.
    Input();
    EXPECT_TRUE(ShowsTheSaver(*watcher, 10s));
    Input();
    ASSERT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 10s)) << "a key did not end the saver";
  }
  EXPECT_FALSE(watcher->Ended()) << Said();
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said();
}

// The desktop's state as it is when the watcher starts, and when its source goes: a lock
// already up holds the saver off until the lock's service goes; an inhibitor held when the bus
// itself goes holds nothing any more.
TEST_F(IdleWatchTest, StateReadAtStartAndClearedWhenItsSourceGoes) {
  for (const char* which : {"gnome", "freedesktop"}) {
    SCOPED_TRACE(which);
    std::vector<std::string> argv{"/usr/bin/python3", TODDLE_DESKTOP_LOCK};
    if (std::string(which) == "freedesktop") argv.push_back("--freedesktop");
    auto lock = std::make_unique<LineProgram>(argv, Process::Setup{{bus_->Address()}, false, dir_.Path() + "/lock.txt"});
    ASSERT_EQ(lock->Read(), "ready");
    ASSERT_EQ(lock->Ask("lock"), "locked");
    Input();
    const std::string output = std::string(which) + ".txt";
    auto watcher = StartWatcher("2s", output);
    ASSERT_TRUE(Ready(output)) << Said(output);
    EXPECT_TRUE(NoSaverFor(*watcher, 4s)) << "a saver came while the desktop was locked";
    lock.reset();
    EXPECT_TRUE(ShowsTheSaver(*watcher, 10s, output)) << "the lock's service went, and the saver stayed off";
    watcher->Signal(SIGTERM);
    EXPECT_EQ(watcher->ExitStatus(10s), 0);
  }

  ASSERT_EQ(bus_->Say("inhibit"), "inhibited");
  Input();
  auto watcher = StartWatcher("2s");
  ASSERT_TRUE(Ready()) << Said();
  EXPECT_TRUE(NoSaverFor(*watcher, 4s)) << "a saver came while an inhibitor held idle off";
  bus_->End();
  EXPECT_TRUE(ShowsTheSaver(*watcher, 10s)) << "the bus went, and its inhibitor still held the saver off";
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0);
}

// The desktop's own lock (GNOME's or the freedesktop one KDE serves) taking over ends the
// saver, and none shows while it is up; once it is down the watcher goes on as before.
TEST_F(IdleWatchTest, TheDesktopsLockEndsTheSaverAndHoldsItOff) {
  for (const char* which : {"gnome", "freedesktop"}) {
    SCOPED_TRACE(which);
    std::vector<std::string> argv{"/usr/bin/python3", TODDLE_DESKTOP_LOCK};
    if (std::string(which) == "freedesktop") argv.push_back("--freedesktop");
    // The stand-in lock (tests/support/desktop_lock.py): "lock" and "unlock".
    LineProgram lock(argv, Process::Setup{{bus_->Address()}, false, dir_.Path() + "/lock.txt"});
    ASSERT_EQ(lock.Read(), "ready");
    Input();
    const std::string output = std::string(which) + ".txt";
    auto watcher = StartWatcher("2s", output);
    ASSERT_TRUE(Ready(output));
    ASSERT_TRUE(ShowsTheSaver(*watcher, 10s, output));

    ASSERT_EQ(lock.Ask("lock"), "locked");
    EXPECT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 5s)) << "the saver stayed over the lock";
    Input();
    EXPECT_TRUE(NoSaverFor(*watcher, 4s)) << "a saver came while the desktop was locked";
    ASSERT_EQ(lock.Ask("unlock"), "unlocked");
    Input();
    EXPECT_TRUE(ShowsTheSaver(*watcher, 10s, output));
    watcher->Signal(SIGTERM);
    EXPECT_EQ(watcher->ExitStatus(10s), 0);
  }
}

// Before the machine sleeps the saver goes, and logind waits for it: a delay inhibitor on sleep
// is held while the saver shows, and only then. While the machine sleeps no saver comes; after
// the wake the delay counts from the wake (the X server's idle time from before the sleep does
// not count), and the saver comes a delay later.
TEST_F(IdleWatchTest, SleepPutsTheSaverAwayAndTheDelayCountsFromTheWake) {
  StartLogind();
  Input();
  auto watcher = StartWatcher("2s");
  ASSERT_TRUE(Ready()) << Said();
  EXPECT_EQ(logind_->Count("held"), 0) << "an inhibitor was held with no saver showing";
  ASSERT_TRUE(ShowsTheSaver(*watcher, 10s));
  EXPECT_TRUE(WaitFor([&] { return logind_->Count("held") == 1; }, 5s)) << logind_->Say("state");
  EXPECT_NE(logind_->Say("state").find("inhibited=sleep:delay"), std::string::npos) << logind_->Say("state");

  // The same signal from another program on the system bus is not logind's: the saver stays.
  const pid_t saver = Saver(*watcher);
  Process spoof({"dbus-send", "--bus=" + logind_->Address().substr(logind_->Address().find('=') + 1), "--type=signal",
                 "/org/freedesktop/login1", "org.freedesktop.login1.Manager.PrepareForSleep", "boolean:true"},
                Process::Setup{{}, false, dir_.Path() + "/spoof.txt"});
  ASSERT_EQ(spoof.ExitStatus(10s), 0) << ReadText(dir_.Path() + "/spoof.txt");
  EXPECT_FALSE(WaitFor([&] { return Saver(*watcher) != saver; }, 2s)) << "a signal not from logind put the saver away";

  ASSERT_EQ(logind_->Say("sleep"), "sleeping");
  EXPECT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 5s)) << "the saver stayed as the machine went to sleep";
  EXPECT_TRUE(WaitFor([&] { return logind_->Count("held") == 0 && logind_->Count("released") == 1; }, 5s))
      << "the inhibitor was not let go once the saver had gone: " << logind_->Say("state");
  EXPECT_TRUE(NoSaverFor(*watcher, 4s)) << "a saver came while the machine slept";

  ASSERT_EQ(logind_->Say("wake"), "woken");
  EXPECT_TRUE(NoSaverFor(*watcher, 1s)) << "the saver came at once after the wake, not a delay later";
  EXPECT_TRUE(ShowsTheSaver(*watcher, 10s)) << "no saver a delay after the wake";
  EXPECT_FALSE(watcher->Ended()) << Said();
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said();
  EXPECT_TRUE(WaitFor([&] { return logind_->Count("held") == 0; }, 5s)) << logind_->Say("state");
}

// Another session in front of the seat (a user switch): the saver shown goes, none comes while
// this session is away, and back in front the delay counts from the return.
TEST_F(IdleWatchTest, ASessionSwitchedAwayShowsNoSaverAndCountsFromItsReturn) {
  StartLogind();
  Input();
  auto watcher = StartWatcher("2s");
  ASSERT_TRUE(Ready()) << Said();
  ASSERT_TRUE(ShowsTheSaver(*watcher, 10s));
  ASSERT_EQ(logind_->Say("away"), "away");
  EXPECT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 5s)) << "the saver stayed in a session switched away";
  EXPECT_TRUE(NoSaverFor(*watcher, 4s)) << "a saver came in a session switched away";
  ASSERT_EQ(logind_->Say("back"), "back");
  EXPECT_TRUE(NoSaverFor(*watcher, 1s)) << "the saver came at once on the return, not a delay later";
  EXPECT_TRUE(ShowsTheSaver(*watcher, 10s)) << "no saver a delay after the return";
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said();
}

// --lock: input while the saver shows asks the desktop to lock (logind's Session.Lock, and the
// desktop's own lock on the session bus); the saver stays over the session until the lock says
// it is up, and has let go of the keyboard and the pointer meanwhile, so that the locker can
// take them. Each way a lock says so: the desktop's ActiveChanged, logind's LockedHint.
TEST_F(IdleWatchTest, WithLockInputLocksAndTheSaverStaysUntilTheLockIsUp) {
  StartLogind();
  LineProgram lock({"/usr/bin/python3", TODDLE_DESKTOP_LOCK},
                   Process::Setup{{bus_->Address()}, false, dir_.Path() + "/lock.txt"});
  ASSERT_EQ(lock.Read(), "ready");
  struct Case {
    const char* name;
    bool logindAnswers;
  };
  for (const Case& c : {Case{"the desktop's lock says it is up", false}, Case{"logind's LockedHint", true}}) {
    SCOPED_TRACE(c.name);
    const std::string output = std::string(c.logindAnswers ? "logind" : "desktop") + ".txt";
    Input();
    auto watcher = StartWatcher("2s", output, {"--lock"});
    ASSERT_TRUE(Ready(output)) << Said(output);
    ASSERT_TRUE(ShowsTheSaver(*watcher, 10s, output));
    EXPECT_FALSE(GrabsFree()) << "the saver does not hold the keyboard and the pointer";
    const int locksBefore = logind_->Count("locks");
    const pid_t saver = Saver(*watcher);

    Input();
    EXPECT_TRUE(WaitFor([&] { return logind_->Count("locks") == locksBefore + 1; }, 5s))
        << "logind was not asked to lock: " << logind_->Say("state");
    EXPECT_TRUE(WaitFor([&] { return lock.Ask("asked") == "asked " + std::to_string(locksBefore + 1); }, 5s))
        << "the desktop's lock was not asked to lock";
    std::string seen;
    EXPECT_TRUE(Saver(*watcher) == saver && Covered(seen)) << "the saver went before the lock was up: " << seen;
    EXPECT_TRUE(GrabsFree()) << "the saver still holds the keyboard or the pointer: no locker could take them";

    if (c.logindAnswers) {
      // The locker tells logind its lock is up (SetLockedHint): LockedHint rises.
      ASSERT_EQ(logind_->Say("locked"), "locked");
    } else {
      ASSERT_EQ(lock.Ask("lock"), "locked");
    }
    EXPECT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 3s)) << "the saver stayed over the lock";
    watcher->Signal(SIGTERM);
    EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said(output);
    EXPECT_EQ(Said(output).find("did not say"), std::string::npos) << Said(output);
    if (c.logindAnswers) {
      ASSERT_EQ(logind_->Say("unlock"), "unlocked");
    } else {
      ASSERT_EQ(lock.Ask("unlock"), "unlocked");
    }
  }
}

// --lock where no lock comes: the saver goes after at most the bound (3 s), the watcher goes on
// (the saver comes again a delay later) and says once why, not at each time.
TEST_F(IdleWatchTest, ALockThatNeverComes) {
  StartLogind();
  Input();
  auto watcher = StartWatcher("2s", "watcher.txt", {"--lock"});
  ASSERT_TRUE(Ready()) << Said();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(ShowsTheSaver(*watcher, 10s));
    Input();
    EXPECT_TRUE(WaitFor([&] { return logind_->Count("locks") == round + 1; }, 5s)) << logind_->Say("state");
    EXPECT_FALSE(WaitFor([&] { return Saver(*watcher) < 0; }, 1s)) << "the saver went at once, before the bound";
    EXPECT_TRUE(WaitFor([&] { return Saver(*watcher) < 0; }, 5s)) << "the saver stayed past the bound";
  }
  const std::string said = Said();
  const std::string why = "the desktop did not say within 3 s that its lock was up";
  const std::size_t first = said.find(why);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(why, first + 1), std::string::npos) << "said more than once: " << said;
  EXPECT_FALSE(watcher->Ended()) << said;
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(10s), 0) << Said();
}

}  // namespace
}  // namespace toddle::x11test
