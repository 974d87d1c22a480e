// A private GNOME Shell session for the Wayland tests (tools/wayland/gnome.sh): the shell as a
// headless compositor with virtual monitors, its screenshots, monitor changes and input over its
// own session bus (tools/wayland/gnome/gnome_shell.py), a stand-in session manager there
// (tests/support/session_manager.py), and programs run in it as its user.
#pragma once

#include <sys/types.h>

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

class GnomeShell {
 public:
  // One virtual monitor per entry ("WxH"), Meta-0 first, side by side.
  explicit GnomeShell(const std::vector<std::string>& monitors);
  ~GnomeShell();
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  bool Running() const { return !socket_.empty(); }
  const std::string& Dir() const { return dir_.Path(); }

  // Starts a program in the session as its user with a clean environment (PATH, HOME, the
  // session's variables, the sanitizers' options when set); its output goes to `output`.
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const std::string& output);
  // The command line that Start runs, for a program whose input and output the caller connects.
  std::vector<std::string> Command(const std::vector<std::string>& argv) const;
  // The hack under test, copied where the session's user can run it.
  std::string Hack();

  // The active monitors in the shell's order; empty when it does not answer.
  std::vector<Monitor> Monitors();
  // What a monitor shows; empty when the shell takes no screenshot.
  Frame Shot(const Monitor& monitor);
  // Keeps these monitors on, side by side in this order, and turns the others off (as an
  // unplugged monitor); true once the shell lists exactly these.
  bool Only(const std::vector<std::string>& names);

 private:
  std::vector<std::string> Environment() const;
  // gnome_shell.py with `arguments`, as the session's user: what it printed, and whether it
  // succeeded.
  std::string Ask(const std::vector<std::string>& arguments, bool* ok = nullptr);

  TempDir dir_;
  std::unique_ptr<Process> process_;
  std::string socket_, bus_, hack_;
  uid_t user_ = 0;
  int files_ = 0;
};

// Whether every monitor shows the desktop, its lower half at least (the overview the shell opens
// at start has been left): then black means covered.
bool ShowsTheDesktop(GnomeShell& shell);

// Every monitor black but exactly one, which shows the saver (see session.h): one screenshot of
// the whole layout, cut into the monitors, since the shell takes a while for each.
bool CoveredWithOneSaver(GnomeShell& shell, Seen& seen, std::string& animated);

// A keyboard and a pointer of the tests' own, through the shell's remote desktop service
// (gnome_shell.py input): their events count as the user's and reach the window in focus or
// under the pointer. Each call returns once the shell has taken the event.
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
  LineProgram helper_;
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
