// A private GNOME Shell session for the Wayland tests (tools/wayland/gnome.sh): the shell as a
// headless compositor with virtual monitors, its screenshots and monitor changes over its own
// session bus (tools/wayland/gnome/gnome_shell.py), and programs run in it as its user.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "common/rig.h"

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

// What the shell shows where no window is: the session's plain desktop colour.
constexpr std::uint32_t kGnomeBackground = 0x3F3F3F;

}  // namespace toddle::waylandtest
