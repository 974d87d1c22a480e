// The idle watcher with --lock on a real GNOME Shell (Wayland, tools/wayland/gnome.sh --lock:
// a stand-in logind and display manager on the shell's system bus, so that the shell makes its
// lock as under GDM). After the delay the saver covers the monitor; a key asks logind to lock;
// the shell answers the session's Lock signal with its own lock screen and says so through
// logind's LockedHint, and only then does the saver's window go. Screenshots taken from the key
// until a moment after the saver has gone never show the desktop (the rig's plain grey).
#include <gtest/gtest.h>
#include <rfb/keysym.h>
#include <signal.h>

#include <sstream>

#include "gnome_session.h"

namespace toddle::waylandtest {
namespace {

constexpr std::uint32_t kDesktopGrey = 0x3F3F3F;

long Count(const Frame& f, std::uint32_t colour) {
  long n = 0;
  for (std::uint32_t p : f.pixels) n += p == colour;
  return n;
}

TEST(IdleLockGnome, InputBringsGnomesOwnLockBeforeTheSaversWindowGoes) {
  const Box screen{0, 0, 800, 600};
  GnomeShell shell({"800x600"}, GnomeOn::kWayland, 0, true);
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
  long worst = 0;
  Frame last;
  const auto look = [&] {
    Frame f = shell.Shot(screen);
    if (f.pixels.empty()) {
      ++empty;
      return;
    }
    ++shots;
    worst = std::max(worst, Count(f, kDesktopGrey));
    if (Count(f, kDesktopGrey) > 0 || last.pixels.empty()) last = f;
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
  EXPECT_EQ(worst, 0) << "the desktop showed between the saver and the lock (" << shots << " shots)";
  if (worst > 0) SavePng(last, ::testing::TempDir() + "/idle_lock_gnome_desktop.png");
  // The shell's lock said it was up (LockedHint): the saver did not go by the bound.
  EXPECT_EQ(said().find("did not say"), std::string::npos) << said();
  EXPECT_FALSE(watcher->Ended()) << said();
  watcher->Signal(SIGTERM);
  EXPECT_EQ(watcher->ExitStatus(20s), 0) << said();
}

}  // namespace
}  // namespace toddle::waylandtest
