// The Wayland tests' rig: a private headless sway per test (tools/wayland/sway.sh), its
// screenshots (grim) and commands (swaymsg), programs run in that session as its user, and
// input through wayvnc with a VNC client (libvncclient). The rest (child processes, frames,
// the frame the software painter makes of the saver) is the Linux hack's shared test rig.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/rig.h"

typedef struct _rfbClient rfbClient;

namespace toddle::waylandtest {

using namespace toddle::testrig;

// What the compositor rigs share: a script (tools/wayland/NAME.sh) that brings the compositor
// up in a process group of its own, as an unprivileged user (65534 when the tests run as root)
// in a runtime folder of its own, and prints one line, "SOCKET ADDRESS PID" (the Wayland
// socket's full path, the address of its IPC socket or session bus, the compositor's PID),
// once it answers; programs started in the session as its user; the hack copied where that
// user can run it. The destructor ends the script's process group by PID. A session on an X
// server (GNOME on Xorg) prints the display (":N") in place of the socket; its runtime folder
// is then DIR/runtime, and its programs get DISPLAY in place of WAYLAND_DISPLAY.
class CompositorSession {
 public:
  CompositorSession(const CompositorSession&) = delete;
  CompositorSession& operator=(const CompositorSession&) = delete;

  bool Running() const { return pid_ > 0; }
  // The compositor's own process id.
  pid_t Pid() const { return pid_; }
  // The full path of the Wayland socket; empty in a session on an X server.
  const std::string& Socket() const { return socket_; }
  // The X display (":N") of a session on an X server; empty otherwise.
  const std::string& Display() const { return display_; }
  // The session's XDG_RUNTIME_DIR, where only the session's user (and root) may write.
  std::string RuntimeDir() const;
  // A folder the session's user can enter and read, for its programs' files.
  const std::string& Dir() const { return dir_.Path(); }
  // XDG_RUNTIME_DIR, WAYLAND_DISPLAY (or DISPLAY) and the session's address variable
  // (SWAYSOCK, DBUS_SESSION_BUS_ADDRESS).
  std::vector<std::string> Environment() const;

  // Starts a program in the session as its user, with a clean environment: PATH, HOME, the
  // session's variables, the sanitizers' options when set, and `env`. Its standard output and
  // error go to `output`. With `ownGroup` it leads a process group of its own, which goes
  // with it.
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                                 const std::string& output = "", bool ownGroup = false);
  // The command line that Start runs, for a program whose input and output the caller connects.
  std::vector<std::string> Command(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) const;
  // The hack under test, copied where the session's user can run it.
  std::string Hack();

 protected:
  // `address` names the variable the script's second word goes in.
  explicit CompositorSession(std::string address) : addressVariable_(std::move(address)) {}
  ~CompositorSession();
  // Runs bash `script` --dir DIR --log DIR/NAME.log `options`, with DIR open to the session's
  // user as `mode` says, and waits `within` for its line; `samePid` when the compositor is the
  // script's process itself (it execs), which the line's PID must then name. On failure the
  // session is not Running and the log is printed.
  void Launch(const std::string& name, const std::string& script, const std::vector<std::string>& options,
              mode_t mode, Ms within, bool samePid);

  TempDir dir_;
  std::unique_ptr<Process> process_;  // the script's process, leading the session's group
  std::string socket_, display_, runtime_, address_, hack_;
  pid_t pid_ = -1;
  uid_t user_ = 0;
  int files_ = 0;

 private:
  std::string addressVariable_;
};

// A headless sway with one output, HEADLESS-1, of `output` pixels ("WxH") at `scale`.
class Sway : public CompositorSession {
 public:
  explicit Sway(const std::string& output = "1280x720", int scale = 1);
  // A sway nested in `outer`'s session, as its user: its outputs are windows of `outer`
  // (titled "wlroots - WL-N", tiled there, so their sizes change as others come and go), WL-1
  // first. Unlike a headless sway's, they can be removed while clients run. `outer` outlives it.
  explicit Sway(Sway& outer);
  ~Sway();

  // A command through swaymsg; true when sway reports success.
  bool Command(const std::string& command);
  // swaymsg -t TYPE (get_outputs, get_tree, get_seats): the reply, null when there is none.
  nlohmann::json Query(const std::string& type);
  // The views (toplevels) of a process in sway's tree.
  std::vector<nlohmann::json> ViewsOf(pid_t pid);
  // Whether a view of the process has the keyboard focus: until then a key goes elsewhere.
  bool HasFocus(pid_t pid);
  // What an output shows (grim), at `scale` image pixels per output pixel: its own scale, so
  // that no pixel is resampled. With `cursor`, the pointer's image is drawn over it. Empty when
  // grim fails.
  Frame Shot(const std::string& output, int scale = 1, bool cursor = false);

  // Ends sway with SIGTERM, as a session that ends does; true once it has ended.
  bool Stop();

  // The names of the active outputs, in sway's order.
  std::vector<std::string> Outputs();
  // Of a nested sway: a new output (create_output), its name once sway lists it as active;
  // empty when none comes.
  std::string AddOutput();
  // Of a nested sway: closes the output's window on the outer sway, which unplugs it; true
  // once sway no longer lists it.
  bool RemoveOutput(const std::string& name);

 private:
  std::string Run(const std::vector<std::string>& argv, bool* ok = nullptr);

  Sway* outer_ = nullptr;  // the session a nested sway's outputs are windows of
};

// Starts a program in a session as its `user`, with a clean environment: PATH, HOME=`home`, the
// session's variables, the sanitizers' options when set, and `env`. Its standard output and
// error go to `output`. With `ownGroup` it leads a process group of its own, which goes with it.
std::unique_ptr<Process> StartAs(uid_t user, const std::string& home, const std::vector<std::string>& session,
                                 const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                                 const std::string& output = "", bool ownGroup = false);
// The command line StartAs runs.
std::vector<std::string> SessionCommand(uid_t user, const std::string& home, const std::vector<std::string>& session,
                                        const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// A copy of a program in `dir`, where a session's user can run it (the build tree may be out of
// its reach); empty when it cannot be made.
std::string CopyForSession(const std::string& program, const std::string& dir);
// The hack under test copied into `dir` (see CopyForSession), with its idle watcher
// (toddle-idle, which `toddle --idle` runs from beside itself); empty when it cannot be made.
std::string CopyHackForSession(const std::string& dir);
// A binary PPM (P6, 8 bits a component), as grim writes it; empty when it is not one.
Frame DecodePpm(const std::string& bytes);

// What sway shows where no client does (no background program runs in the tests' sessions).
constexpr std::uint32_t kSwayBackground = 0x3F3F3F;

// How many pixels of `box` in `frame` are not `colour`.
int PixelsOtherThan(const Frame& frame, const Box& box, std::uint32_t colour);

// Whether an output shows the saver, intro or sprite: black in the corner away from both (where
// sway's background was grey), and something drawn.
bool ShowsTheSaver(const Frame& frame);

// What each output showed at one moment, for a failure's message ("WL-1 saver, WL-2 black")
// and, saved, for a person to look at.
struct Seen {
  std::vector<std::string> names, states;
  std::vector<Frame> frames;
  std::string Described() const;
  // Whether every output showed black or the saver: none the desktop.
  bool Covered() const;
};

// The saver draws nothing for two ticks between its intro and its walk, when every output is
// black. So after a change of outputs the tests ask that within a second no output shows the
// desktop, and that within two more the saver shows on exactly one.
constexpr std::chrono::milliseconds kCoveredWithin{1000}, kSaverWithin{2000};

// Takes `shot` of each of `outputs` and says whether every one is black but exactly one, which
// shows the saver (`animated` names it; `seen` says what each showed): what a session must show
// at every moment the saver runs, whatever outputs it has.
bool CoveredWithOneSaver(const std::vector<std::string>& outputs,
                         const std::function<Frame(const std::string&)>& shot, Seen& seen, std::string& animated);

using Clock = std::chrono::steady_clock;

// What every outputs test asks after a change of outputs made at `changed`, `look` being one
// look at every output (a CoveredWithOneSaver that fills `seen` and `animated`): that a look
// begun within kCoveredWithin of the change saw no desktop, and one begun within kSaverWithin
// after that saw the saver on exactly one output (each an EXPECT); that the saver stayed on
// the output it was on, when `stays`; and that it came at all within 20 s, which it returns
// for the caller to ASSERT. What the outputs showed last is saved as `name`_OUTPUT.png in the
// test's temporary folder.
bool CoveredAfterChange(const std::function<bool()>& look, Clock::time_point changed, const Seen& seen,
                        const std::string& animated, bool stays, const std::string& name);

// wayvnc on a free port of 127.0.0.1 in a session, capturing `output`, and a VNC client
// connected to it: the seat's virtual pointer and keyboard, so that pointer movements,
// clicks and keys reach the surface under the pointer or in focus. Positions are the
// output's pixels.
class Vnc {
 public:
  explicit Vnc(Sway& sway, const std::string& output = "HEADLESS-1");
  ~Vnc();
  Vnc(const Vnc&) = delete;
  Vnc& operator=(const Vnc&) = delete;

  bool Connected() const { return client_ != nullptr; }
  bool MovePointer(int x, int y);
  // A press and release of a button (1 left, 2 middle, 3 right) where the pointer is.
  bool Click(int button = 1);
  // A press and release of the key of an X keysym (e.g. XK_a).
  bool PressKey(std::uint32_t keysym);

 private:
  bool Pointer(int buttons);
  // Reads what the server sent (the first frame of the screen); the client asks for no more.
  bool Drain();
  friend struct VncFramebuffer;

  std::unique_ptr<Process> server_;
  rfbClient* client_ = nullptr;
  std::vector<std::uint8_t> framebuffer_;
  int x_ = 0, y_ = 0;
};

}  // namespace toddle::waylandtest
