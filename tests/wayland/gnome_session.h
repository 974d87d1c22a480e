// A private GNOME Shell session for the Wayland tests (tools/wayland/gnome.sh): the shell as a
// headless compositor with virtual monitors, its screenshots, monitor changes and input over its
// own session bus (tools/wayland/gnome/gnome_shell.py), a stand-in session manager there
// (tests/support/session_manager.py), and programs run in it as its user. The same shell on a
// private Xvfb (GNOME on Xorg), whose screen is read from the X server and whose input is the
// X server's own (XTest).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/rig.h"
#include "session.h"

namespace toddle::waylandtest {

using namespace toddle::testrig;

// An active monitor: its connector (Meta-0, Meta-1, ...) and its box in the screen's layout.
struct Monitor {
  std::string name;
  Box box;
};

enum class GnomeOn { kWayland, kXorg };

class GnomeShell : public CompositorSession {
 public:
  // One virtual monitor per entry ("WxH"), Meta-0 first, side by side. On Xorg the shell is the
  // window manager and compositor of a private Xvfb (tools/xserver.sh) just large enough for
  // them, and each entry is a RandR monitor of it ("xrandr --setmonitor"), named M1, M2, ...;
  // the one at index `primary` holds the screen's output and is the primary. The shell itself
  // knows the screen's one output only (it reads no RandR monitors); the programs of the
  // session (the saver's covers) see the RandR monitors.
  // With `canLock` (on Wayland) the shell can lock, as under GDM (gnome.sh --lock): a stand-in
  // logind and display manager on its system bus, and its session that logind's.
  explicit GnomeShell(const std::vector<std::string>& monitors, GnomeOn on = GnomeOn::kWayland,
                      std::size_t primary = 0, bool canLock = false);
  ~GnomeShell();

  // The active monitors in the shell's order (on Xorg: the X server's RandR monitors); empty
  // when it does not answer.
  std::vector<Monitor> Monitors();
  // What a box of the screen's layout shows (on Xorg: the root window's pixels, read with
  // ImageMagick's import); empty when there is no screenshot.
  Frame Shot(const Box& box);
  // Keeps these monitors on, side by side in this order, and turns the others off (as an
  // unplugged monitor); true once the shell has applied it (Monitors() then lists them).
  bool Only(const std::vector<std::string>& names);

 private:
  // Asks the session's helper (gnome_shell.py serve, as the session's user, started at the
  // first question and kept: a screenshot then costs the shell's time alone) one question;
  // its answer, empty when it failed.
  std::string Ask(const std::string& question);

  std::unique_ptr<LineProgram> helper_;
  std::unique_ptr<Process> xserver_;  // the Xvfb of a session on Xorg
};

// Whether every monitor shows the desktop, its lower half at least (the overview the shell opens
// at start has been left): then black means covered.
bool ShowsTheDesktop(GnomeShell& shell);

// Every monitor black but exactly one, which shows the saver (see session.h): one screenshot of
// the whole layout, cut into the monitors, since the shell takes a while for each. With
// `expected`, false (and nothing seen) until the shell lists those monitors.
bool CoveredWithOneSaver(GnomeShell& shell, Seen& seen, std::string& animated,
                         const std::vector<std::string>& expected = {});

// A keyboard and a pointer of the tests' own, through the shell's remote desktop service
// (gnome_shell.py input), or on Xorg through the X server's XTest (xdotool): their events count
// as the user's and reach the window in focus or under the pointer. Each call returns once the
// shell (the X server) has taken the event.
class GnomeInput {
 public:
  explicit GnomeInput(GnomeShell& shell);

  // Whether its devices have come to the seat (clients may use them).
  bool Connected() const { return connected_; }
  // Moves the pointer by dx, dy pixels.
  bool MovePointer(int dx, int dy);
  // A press and release of the key of an X keysym (e.g. XK_a).
  bool PressKey(std::uint32_t keysym);

 private:
  // xdotool with `args` on the session's X server; whether it succeeded.
  bool XTest(const std::vector<std::string>& args);

  GnomeShell& shell_;
  std::unique_ptr<LineProgram> helper_;
  bool connected_ = false;
};

// The stand-in session manager (tests/support/session_manager.py) on the shell's session bus, as
// the session's user: the shell pauses its idle watches while it holds an inhibitor of idle.
class StandInSessionManager {
 public:
  explicit StandInSessionManager(GnomeShell& shell);

  // Whether it owns its names on the bus.
  bool Running() const { return running_; }
  // Takes an inhibitor of idle, or releases the latest; true once the bus has been told.
  bool Inhibit();
  bool Release();

 private:
  LineProgram helper_;
  bool running_ = false;
};

// What the shell shows where no window is: the session's plain desktop colour.
constexpr std::uint32_t kGnomeBackground = 0x3F3F3F;

}  // namespace toddle::waylandtest
