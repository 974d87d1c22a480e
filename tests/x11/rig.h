// The X11 tests' rig: a private Xvfb per test, and what an X window shows; the rest (child
// processes, frames, the frame the software painter makes of the saver) is the Linux hack's
// shared test rig, tests/support/rig.h.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/rig.h"
#include "backends/x11/xlib.h"

namespace toddle::x11test {

using namespace toddle::testrig;

// A private Xvfb on a free display, started by the rig's X server script (tools/xserver.sh),
// which becomes the server: the child process is the server, stopped by its PID when the
// object goes. `extra` are more arguments for Xvfb.
class XServer {
 public:
  explicit XServer(const std::string& screen = "800x600x24", const std::vector<std::string>& extra = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Running() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }  // ":N"
  Display* Connection() const { return display_; }
  pid_t Pid() const { return process_ ? process_->Pid() : -1; }

 private:
  std::unique_ptr<Process> process_;
  std::string name_;
  Display* display_ = nullptr;
};

// What a window shows now, its pixel values read through the window's visual (a 16-bit
// screen's 5 or 6 bits are the top bits of each component); empty when it cannot be read
// (gone, or unmapped).
Frame Grab(Display* display, Window window);
// Pixels of what `window` shows now whose channels, as the window's visual holds them, are not
// `expected`'s 8-bit components scaled to the channel's range: c * (2^n - 1) / 255 on a channel
// of n bits, within less than one step (so 0xFF is the channel's full scale at any depth).
// Every pixel when the window cannot be read or its size differs.
long OffScale(Display* display, Window window, const Frame& expected);

// The top-level window a process made (_NET_WM_PID); None until it has one.
Window WindowOfProcess(Display* display, pid_t pid);

}  // namespace toddle::x11test
