// The idle watcher with --lock on sway: a stand-in logind on a private system bus (run as the
// session's user, as the session's own processes reach it), swayidle answering logind's Lock
// signal with its lock event, which runs swaylock. After the delay the saver covers the output;
// a key asks logind to lock; swaylock comes up over the saver, and the saver goes after at most
// the lock's bound (swaylock tells no one that it is up). Screenshots taken from the key until
// the saver has gone show the saver or the lock, never the session under them.
#include <gtest/gtest.h>
#include <rfb/keysym.h>
#include <signal.h>

#include <filesystem>

#include "session.h"

namespace toddle::waylandtest {
namespace {

// What swaylock fills the output with (swaylock -c 00ff00), and the share of an output's pixels
// that it shows once it is up.
constexpr std::uint32_t kLockColour = 0x00FF00;

long Count(const Frame& f, std::uint32_t colour) {
  long n = 0;
  for (std::uint32_t p : f.pixels) n += p == colour;
  return n;
}

TEST(IdleLockSway, SwayidlesLockEventBringsSwaylockBeforeTheSaverGoes) {
  Sway sway("640x480");
  ASSERT_TRUE(sway.Running());
  Vnc vnc(sway);
  ASSERT_TRUE(vnc.Connected());
  const std::string hack = sway.Hack();
  ASSERT_FALSE(hack.empty());

  // The system bus and logind, as the session's user.
  const std::string socket = sway.RuntimeDir() + "/system_bus";
  const std::string system = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket;
  auto bus = sway.Start({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket}, {},
                        sway.Dir() + "/system_bus.txt", true);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 10s)) << ReadText(sway.Dir() + "/system_bus.txt");
  const std::string script = CopyForSession(TODDLE_LOGIND, sway.Dir());
  ASSERT_FALSE(script.empty());
  // (Sway::Command is swaymsg's: the session's own is CompositorSession's.)
  LineProgram logind(static_cast<CompositorSession&>(sway).Command({"/usr/bin/python3", script}, {system}));
  ASSERT_EQ(logind.Read(), "ready");

  // swayidle's lock event: swaylock, as sway users configure it.
  auto idle = sway.Start({"swayidle", "-d", "lock", "swaylock -c 00ff00"}, {system}, sway.Dir() + "/swayidle.txt", true);
  auto watcher = sway.Start({hack, "--idle", "2s", "--lock"}, {system, "XDG_SESSION_ID="}, sway.Dir() + "/watcher.txt");
  const auto said = [&] { return ReadText(sway.Dir() + "/watcher.txt"); };
  ASSERT_TRUE(WaitFor([&] { return said().find("watching") != std::string::npos; }, 30s)) << said();

  pid_t saver = 0;
  const auto findSaver = [&] {
    for (pid_t p : ProcessesOf(hack)) {
      if (ParentOf(p) == watcher->Pid()) return p;
    }
    return pid_t{0};
  };
  ASSERT_TRUE(WaitFor([&] { return (saver = findSaver()) != 0; }, 20s)) << said();
  ASSERT_TRUE(WaitFor([&] { return Count(sway.Shot("HEADLESS-1"), kSwayBackground) == 0; }, 20s))
      << "the saver did not cover the output";

  ASSERT_TRUE(WaitFor([&] { return sway.HasFocus(saver); }, 10s));
  ASSERT_TRUE(vnc.PressKey(XK_a));
  // From the key until the saver has gone (and a moment after): the saver or the lock, never
  // the session under them.
  int shots = 0;
  long worst = 0;
  Frame last;
  const bool gone = WaitFor(
      [&] {
        last = sway.Shot("HEADLESS-1");
        ++shots;
        worst = std::max(worst, Count(last, kSwayBackground));
        return !ProcessRunning(saver);
      },
      10s);
  for (int i = 0; i < 5; ++i) {
    last = sway.Shot("HEADLESS-1");
    worst = std::max(worst, Count(last, kSwayBackground));
  }
  EXPECT_TRUE(gone) << "the saver stayed after the bound; the watcher said:\n" << said();
  EXPECT_EQ(worst, 0) << "the session showed between the saver and the lock, in " << shots << " shots";
  EXPECT_GE(Count(last, kLockColour), static_cast<long>(last.pixels.size()) * 9 / 10)
      << "swaylock does not cover the output; swayidle said:\n" << ReadText(sway.Dir() + "/swayidle.txt");
  if (::testing::Test::HasFailure()) SavePng(last, ::testing::TempDir() + "/idle_lock_sway.png");
  EXPECT_EQ(logind.Ask("state").rfind("locks=1 ", 0), 0u) << logind.Ask("state");
  EXPECT_TRUE(ProcessRunning(watcher->Pid())) << said();

  // swaylock is swayidle's child's child: found by its session, and ended with it.
  for (pid_t p : ProcessesOf("/usr/bin/swaylock")) {
    if (EnvironmentOf(p, "XDG_RUNTIME_DIR") == sway.RuntimeDir()) kill(p, SIGTERM);
  }
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(20s), 0) << said();
}

}  // namespace
}  // namespace toddle::waylandtest
