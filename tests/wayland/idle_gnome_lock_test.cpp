// The idle watcher with --lock on a real GNOME Shell (Wayland, tools/wayland/gnome.sh --lock:
// a stand-in logind and display manager on the shell's system bus, so that the shell makes its
// lock as under GDM). After the delay the saver covers the monitor; a key asks logind to lock;
// the shell answers the session's Lock signal with its own lock screen and says so through
// logind's LockedHint, and only then does the saver's window go. Screenshots taken from the key
// until a moment after the saver has gone never show the desktop (the rig's plain grey).
#include <gtest/gtest.h>
#include <rfb/keysym.h>
#include <signal.h>

#include <algorithm>
#include <memory>

#include "gnome_session.h"

namespace toddle::waylandtest {
namespace {

constexpr std::uint32_t kDesktopGrey = 0x3F3F3F;
// The desktop shows where a row has a run of its grey this long: the lock screen's text, white
// on dark grey, has a few pixels of that grey at its glyphs' edges, never a run.
constexpr int kDesktopRun = 16;

// The longest run of `colour` along a row.
int LongestRun(const Frame& f, std::uint32_t colour) {
  int longest = 0;
  for (int y = 0; y < f.height; ++y) {
    int run = 0;
    for (int x = 0; x < f.width; ++x) {
      run = f.At(x, y) == colour ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(IdleLockGnome, InputBringsGnomesOwnLockBeforeTheSaversWindowGoes) {
  const Box screen{0, 0, 800, 600};
  // GNOME Shell 43 sometimes hangs as it starts here: a child it forks (to run ibus-daemon) stays
  // blocked before its exec, and the shell waits for it. Seen in about one start in four with
  // the lock's stand-ins on its system bus, so the session is started again once.
  auto session = std::make_unique<GnomeShell>(std::vector<std::string>{"800x600"}, GnomeOn::kWayland, 0, true);
  if (!session->Running()) {
    session.reset();
    session = std::make_unique<GnomeShell>(std::vector<std::string>{"800x600"}, GnomeOn::kWayland, 0, true);
  }
  GnomeShell& shell = *session;
  ASSERT_TRUE(shell.Running());
  ASSERT_TRUE(WaitFor([&] { return ShowsTheDesktop(shell); }, 30s)) << "the desktop never shows";
  GnomeInput input(shell);
  ASSERT_TRUE(input.Connected()) << ReadText(shell.Dir() + "/input.log");
  const std::string hack = shell.Hack();
  ASSERT_FALSE(hack.empty());

  // The watcher in the shell's session: logind's session 1 on the shell's system bus.
  ASSERT_TRUE(input.MovePointer(1, 1));
  auto watcher = shell.Start({hack, "--idle", "2s", "--lock"},
                             {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + shell.RuntimeDir() + "/system_bus",
                              "XDG_SESSION_ID=1"},
                             shell.Dir() + "/watcher.txt");
  const auto said = [&] { return ReadText(shell.Dir() + "/watcher.txt"); };
  ASSERT_TRUE(WaitFor([&] { return said().find("toddle: watching") != std::string::npos; }, 30s)) << said();

  pid_t saver = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (pid_t p : ProcessesOf(hack)) {
          if (ParentOf(p) == watcher->Pid()) saver = p;
        }
        return saver != 0;
      },
      20s))
      << said();
  Seen seen;
  std::string animated;
  ASSERT_TRUE(WaitFor([&] { return CoveredWithOneSaver(shell, seen, animated); }, 20s)) << seen.Described();

  ASSERT_TRUE(input.PressKey(XK_a));
  // From the key until a moment after the saver has gone: the saver or GNOME's lock, never the
  // desktop.
  int shots = 0, empty = 0;
  int worst = 0;
  Frame last;
  const auto look = [&] {
    Frame f = shell.Shot(screen);
    if (f.pixels.empty()) {
      ++empty;
      return;
    }
    ++shots;
    const int run = LongestRun(f, kDesktopGrey);
    if (run > worst || last.pixels.empty()) last = f;
    worst = std::max(worst, run);
  };
  const bool gone = WaitFor(
      [&] {
        look();
        return !ProcessRunning(saver);
      },
      10s);
  for (int i = 0; i < 5; ++i) look();
  EXPECT_TRUE(gone) << "the saver stayed; the watcher said:\n" << said();
  EXPECT_GT(shots, 0) << empty << " screenshots failed";
  EXPECT_LT(worst, kDesktopRun) << "the desktop showed between the saver and the lock (a run of " << worst
                                << " pixels of its grey; " << shots << " shots)";
  if (worst >= kDesktopRun) SavePng(last, ::testing::TempDir() + "/idle_lock_gnome_desktop.png");
  // The shell's lock said it was up (LockedHint): the saver did not go by the bound.
  EXPECT_EQ(said().find("did not say"), std::string::npos) << said();
  EXPECT_FALSE(watcher->Ended()) << said();
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(20s), 0) << said();
}

}  // namespace
}  // namespace toddle::waylandtest
