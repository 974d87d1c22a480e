// The Wayland tests' rig on KDE Plasma's compositor: a private KWin per test on its virtual
// backend, in a D-Bus session of its own (tools/wayland/kwin.sh), its screenshots (KWin's
// screenshot service, by a small program run on that bus), its outputs switched off and on
// (kde_output_management_v2), input through its fake-input protocol, and a desktop of one
// colour under the windows, as Plasma's wallpaper is (KWin alone shows black, which would hide
// an output the hack leaves uncovered).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session.h"

namespace toddle::waylandtest {

// KWin with `outputs` outputs, Virtual-0 to Virtual-(N-1), of `output` logical pixels ("WxH")
// side by side, at `scale` ("1", "1.5", "2"), in a D-Bus session of its own (which the
// destructor ends with it).
class KWin : public CompositorSession {
 public:
  explicit KWin(const std::string& output = "1280x720", int outputs = 1, const std::string& scale = "1");
  ~KWin();

  // What an output shows, in its own pixels, without the pointer's image. Empty when the
  // screenshot fails.
  Frame Shot(const std::string& output);

  // The tests' input program (tests/wayland/kwin/kwin_input.cpp), which KWin trusts with fake
  // input.
  const std::string& InputProgram() const { return input_; }

  // The names of the enabled outputs, in KWin's order.
  std::vector<std::string> Outputs();
  // Switches an output on or off through kde_output_management_v2; true once KWin has applied
  // it. KWin refuses to switch off its last output.
  bool SetEnabled(const std::string& name, bool enabled);

 private:
  std::string screenshot_, input_;
};

// KWin's fake-input protocol (org_kde_kwin_fake_input), through the tests' input program run
// in the session: a pointer and a keyboard of the tests' own, whose moves, clicks and keys go
// where the compositor sends real ones, for as long as the object lives. Positions are in the
// compositor's logical pixels, over all outputs (the first output's corner is 0, 0). Each call
// returns once KWin has handled the event.
class FakeInput {
 public:
  explicit FakeInput(KWin& kwin);

  bool Connected() const { return connected_; }
  bool MovePointer(int x, int y);
  // A press and release of the left button where the pointer is.
  bool Click();
  // A press and release of a key, by its evdev code (KEY_A).
  bool PressKey(std::uint32_t key);

 private:
  bool Send(const std::string& command);

  LineProgram program_;
  bool connected_ = false;
};

// A desktop of one colour on every output, under every window: a Plasma desktop surface
// (org_kde_plasma_surface, role desktop) per output, as Plasma's own desktop is made; an output
// that comes gets one at the next Settle.
class Desktop {
 public:
  Desktop(KWin& kwin, std::uint32_t colour);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Handles what KWin has sent (outputs that came or went, configures) until every output has
  // its desktop surface and KWin has taken it; false when that does not happen.
  bool Settle();
  // Whether every output shows the desktop's colour alone (nothing covers it).
  bool Shown(KWin& kwin);

 private:
  struct Client;
  std::unique_ptr<Client> client_;
  std::uint32_t colour_;
};

}  // namespace toddle::waylandtest
