// The saver's own covers (toddle --x11 --fullscreen, what the idle watcher runs on X11) on a
// private X server with two RandR monitors of different sizes over a desktop of the test's own:
// - a keyboard and a pointer that another client holds when the saver starts are the saver's as
//   soon as that client lets go, and a key pressed then reaches no other program's window (a
//   focused window of the test's own, which records key presses) but ends the saver; when they
//   are never let go, the saver ends by itself, says why, and gives the focus back;
// - a monitor added, removed, or made primary while the saver shows: within a second of the
//   change every monitor is covered (black, or the animation on the primary), the saver has one
//   window per monitor and none where no monitor is, input stays grabbed, and the animation
//   shows on the primary.
// TODDLE_X11_SHOTS names a folder for a screenshot of the screen after each change of monitors.
// GoogleTest before Xlib's headers (through rig.h), whose Bool macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "rig.h"
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <sstream>
#include <tuple>

namespace toddle::x11test {
namespace {

// The desktop under everything: a colour no picture of the saver has.
constexpr unsigned long kDesktop = 0x123456;

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  bool operator<(const Rect& o) const {
    return std::tie(x, y, width, height) < std::tie(o.x, o.y, o.width, o.height);
  }
};

std::string Describe(std::vector<Rect> rects) {
  std::sort(rects.begin(), rects.end());
  std::ostringstream s;
  for (const Rect& r : rects) s << r.width << "x" << r.height << "+" << r.x << "+" << r.y << " ";
  return s.str();
}

// The monitors at the start: "left", 640 x 480, holds the server's one output (so RandR lists
// no monitor of its own for it); "right", 800 x 600, beside it. The screen is wider than both,
// so that a third can be added at its right edge.
constexpr Rect kLeft{0, 0, 640, 480}, kRight{640, 0, 800, 600}, kExtra{1440, 0, 160, 300};
constexpr int kScreenWidth = 1600, kScreenHeight = 600;

// A monitor's place as xrandr takes it, W/mmWxH/mmH+X+Y (the millimetres matter to nothing here).
std::string Geometry(const Rect& r) {
  return std::to_string(r.width) + "/" + std::to_string(r.width / 4) + "x" + std::to_string(r.height) + "/" +
         std::to_string(r.height / 4) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// A second connection to the test's server: another client.
struct OtherClient {
  explicit OtherClient(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  ~OtherClient() {
    if (display) XCloseDisplay(display);
  }
  Display* display;
};

class CoversTest : public ::testing::Test {
 protected:
  CoversTest() : server_(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    ASSERT_TRUE(Xrandr({"--setmonitor", "left", Geometry(kLeft), "screen"}));
    ASSERT_TRUE(Xrandr({"--setmonitor", "right", Geometry(kRight), "none"}));
    desktop_ = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, kScreenWidth, kScreenHeight, 0, kDesktop,
                                   kDesktop);
    XMapWindow(D(), desktop_);
    XSync(D(), False);
  }

  Display* D() { return server_.Connection(); }
  Window Root() { return DefaultRootWindow(D()); }

  ::testing::AssertionResult Xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string output = dir_.Path() + "/xrandr.txt";
    Process xrandr(argv, Process::Setup{{"DISPLAY=" + server_.Name()}, false, output});
    if (xrandr.ExitStatus(10s) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xrandr failed: " << ReadText(output);
  }

  std::unique_ptr<Process> StartSaver() {
    auto saver = std::make_unique<Process>(
        std::vector<std::string>{HackPath(), "--x11", "--fullscreen"},
        Process::Setup{{"DISPLAY=" + server_.Name(), "WAYLAND_DISPLAY="}, false, Output()});
    EXPECT_TRUE(saver->Started());
    return saver;
  }
  std::string Output() const { return dir_.Path() + "/saver.txt"; }

  // The mapped top-level windows of a process (_NET_WM_PID), where they lie.
  std::vector<Rect> WindowsOf(pid_t pid) {
    std::vector<Rect> found;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(), Root(), &root, &parent, &children, &count)) return found;
    const Atom pidAtom = XInternAtom(D(), "_NET_WM_PID", False);
    // A window listed may go before it is read (the saver removes a gone monitor's cover):
    // its BadWindow is no error of the test's.
    XSync(D(), False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (unsigned i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      XWindowAttributes a{};
      if (XGetWindowProperty(D(), children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid &&
          XGetWindowAttributes(D(), children[i], &a) && a.map_state == IsViewable) {
        found.push_back({a.x, a.y, a.width, a.height});
      }
      if (data) XFree(data);
    }
    XSync(D(), False);
    XSetErrorHandler(previous);
    if (children) XFree(children);
    return found;
  }

  // Covered as asked: one window of the saver on each monitor and none elsewhere; no pixel of the
  // desktop on any monitor; every monitor but the primary black. `seen` says what was found.
  bool Covered(pid_t saver, std::vector<Rect> monitors, const Rect& primary, std::string& seen) {
    std::vector<Rect> windows = WindowsOf(saver);
    std::sort(windows.begin(), windows.end());
    std::sort(monitors.begin(), monitors.end());
    seen = "saver's windows " + Describe(windows);
    if (windows != monitors) return false;
    const Frame screen = Grab(D(), Root());
    if (screen.width != kScreenWidth || screen.height != kScreenHeight) {
      seen += "; no screenshot";
      return false;
    }
    for (const Rect& m : monitors) {
      long desktop = 0, lit = 0;
      for (int y = m.y; y < m.y + m.height; ++y) {
        for (int x = m.x; x < m.x + m.width; ++x) {
          const std::uint32_t p = screen.At(x, y);
          if (p == kDesktop) ++desktop;
          if (p != 0) ++lit;
        }
      }
      if (desktop > 0 || (lit > 0 && !(m == primary))) {
        seen += "; on " + Describe({m}) + std::to_string(desktop) + " pixels of the desktop, " +
                std::to_string(lit) + " lit";
        return false;
      }
    }
    return true;
  }

  // Something of the saver drawn on `primary` (the intro or the sprite).
  bool AnimatedOn(const Rect& primary) {
    const Frame screen = Grab(D(), Root());
    if (screen.width != kScreenWidth) return false;
    long inside = 0;
    for (int y = primary.y; y < primary.y + primary.height; ++y) {
      for (int x = primary.x; x < primary.x + primary.width; ++x) inside += screen.At(x, y) != 0;
    }
    return inside > 0;
  }

  // Whether a client holds the keyboard (the pointer): a grab of `probe`'s is refused. One that
  // succeeds is let go at once.
  static bool KeyboardHeld(Display* probe) {
    const int got = XGrabKeyboard(probe, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (got == GrabSuccess) XUngrabKeyboard(probe, CurrentTime);
    XSync(probe, False);
    return got == AlreadyGrabbed || got == GrabFrozen;
  }
  static bool PointerHeld(Display* probe) {
    const int got = XGrabPointer(probe, DefaultRootWindow(probe), False, ButtonPressMask, GrabModeAsync,
                                 GrabModeAsync, None, None, CurrentTime);
    if (got == GrabSuccess) XUngrabPointer(probe, CurrentTime);
    XSync(probe, False);
    return got == AlreadyGrabbed || got == GrabFrozen;
  }

  void PressKey() {
    XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), True, CurrentTime);
    XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), False, CurrentTime);
    XSync(D(), False);
  }

  // A window of another program under the covers, with the focus, recording its key presses:
  // a chat or a terminal the user left.
  Window FocusedWindow() {
    const Window w = XCreateSimpleWindow(D(), Root(), 20, 20, 200, 100, 0, 0xFFFFFF, 0xFFFFFF);
    XSelectInput(D(), w, KeyPressMask | KeyReleaseMask);
    XMapWindow(D(), w);
    XSync(D(), False);
    XSetInputFocus(D(), w, RevertToPointerRoot, CurrentTime);
    XSync(D(), False);
    return w;
  }
  // Grabs what the case says for `holder`; true when every grab succeeded.
  static bool Hold(Display* holder, bool keyboard, bool pointer) {
    const Window root = DefaultRootWindow(holder);
    bool held = true;
    if (keyboard) held &= XGrabKeyboard(holder, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (pointer) {
      held &= XGrabPointer(holder, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime) == GrabSuccess;
    }
    XSync(holder, False);
    return held;
  }
  // The key presses the focused window got.
  int KeyPressesOn(Window w) {
    XSync(D(), False);
    int presses = 0;
    XEvent e;
    while (XCheckTypedWindowEvent(D(), w, KeyPress, &e)) ++presses;
    return presses;
  }

  XServer server_;
  TempDir dir_;
  Window desktop_ = None;
};

// --- Grabs another client holds --------------------------------------------------------------

struct HeldCase {
  const char* name;
  bool keyboard, pointer;  // what the other client holds when the saver starts
  bool keyAtOnce;          // the key comes right as it lets go, before the saver can grab
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class CoversGrabTest : public CoversTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CoversGrabTest, TakesThemOnceFreeAndNoKeyReachesAnotherProgram) {
  const HeldCase& c = GetParam();
  const Window chat = FocusedWindow();
  OtherClient holder(server_.Name());
  ASSERT_NE(holder.display, nullptr);
  ASSERT_TRUE(Hold(holder.display, c.keyboard, c.pointer));

  auto saver = StartSaver();
  std::string seen;
  ASSERT_TRUE(WaitFor([&] { return Covered(saver->Pid(), {kLeft, kRight}, kLeft, seen); }, 15s)) << seen;
  // Held for a few seconds while the saver shows: it goes on showing.
  EXPECT_FALSE(saver->ExitStatus(2s).has_value()) << ReadText(Output());

  if (c.keyboard) XUngrabKeyboard(holder.display, CurrentTime);
  if (c.pointer) XUngrabPointer(holder.display, CurrentTime);
  XSync(holder.display, False);
  if (!c.keyAtOnce) {
    // Both are the saver's within a second of the release (the clock starts there).
    OtherClient probe(server_.Name());
    ASSERT_NE(probe.display, nullptr);
    EXPECT_TRUE(WaitFor([&] { return KeyboardHeld(probe.display) && PointerHeld(probe.display); }, 1s))
        << "keyboard held: " << KeyboardHeld(probe.display) << ", pointer held: " << PointerHeld(probe.display);
  }
  PressKey();
  EXPECT_EQ(saver->ExitStatus(5s), 0) << "the key did not end the saver; it said: " << ReadText(Output());
  EXPECT_EQ(KeyPressesOn(chat), 0) << "the key reached the window under the covers";
  // The focus is where the user left it.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(D(), &focus, &revert);
  EXPECT_EQ(focus, chat);
}

INSTANTIATE_TEST_SUITE_P(Held, CoversGrabTest,
                         ::testing::Values(HeldCase{"BothThenAKeyAtOnce", true, true, true},
                                           HeldCase{"BothTakenOnceFree", true, true, false},
                                           HeldCase{"KeyboardThenAKeyAtOnce", true, false, true},
                                           HeldCase{"PointerTakenOnceFree", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that never lets go: the saver does not stay where input cannot reach it. It ends by
// itself after 5 s with one line that says why, uncovers the monitors and gives the focus back.
struct NeverCase {
  const char* name;
  bool keyboard, pointer;
  const char* said;
};

void PrintTo(const NeverCase& c, std::ostream* os) { *os << c.name; }

class CoversNeverFreeTest : public CoversTest, public ::testing::WithParamInterface<NeverCase> {};

TEST_P(CoversNeverFreeTest, EndsBySelfAndSaysWhy) {
  const NeverCase& c = GetParam();
  const Window chat = FocusedWindow();
  OtherClient holder(server_.Name());
  ASSERT_NE(holder.display, nullptr);
  ASSERT_TRUE(Hold(holder.display, c.keyboard, c.pointer));

  auto saver = StartSaver();
  std::string seen;
  ASSERT_TRUE(WaitFor([&] { return Covered(saver->Pid(), {kLeft, kRight}, kLeft, seen); }, 15s)) << seen;
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_EQ(saver->ExitStatus(20s), 1) << ReadText(Output());
  EXPECT_GE(std::chrono::steady_clock::now() - shown, 4s) << "it gave up before the other client had 5 s";
  EXPECT_EQ(ReadText(Output()), c.said);
  EXPECT_TRUE(WindowsOf(saver->Pid()).empty());
  Window focus = None;
  int revert = 0;
  XGetInputFocus(D(), &focus, &revert);
  EXPECT_EQ(focus, chat);
}

INSTANTIATE_TEST_SUITE_P(
    Never, CoversNeverFreeTest,
    ::testing::Values(
        NeverCase{"Keyboard", true, false,
                  "toddle: another program holds the keyboard; the saver ends after 5 s without it\n"},
        NeverCase{"Pointer", false, true,
                  "toddle: another program holds the pointer; the saver ends after 5 s without it\n"},
        NeverCase{"Both", true, true,
                  "toddle: another program holds the keyboard and the pointer; the saver ends after 5 s without "
                  "them\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Monitors that change while it shows --------------------------------------------------------

struct MonitorCase {
  const char* name;
  std::vector<std::vector<std::string>> before;  // xrandr's arguments, one run each, before the saver
  Rect primaryBefore;                           // where the animation starts
  std::vector<std::vector<std::string>> change;  // while it shows
  std::vector<Rect> monitors;                    // after the change
  Rect primary;                                  // where the animation goes
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class CoversMonitorTest : public CoversTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(CoversMonitorTest, CoversEveryMonitorWithinASecondAndAnimatesThePrimary) {
  const MonitorCase& c = GetParam();
  for (const auto& args : c.before) ASSERT_TRUE(Xrandr(args));
  auto saver = StartSaver();
  std::string seen;
  ASSERT_TRUE(WaitFor([&] { return Covered(saver->Pid(), {kLeft, kRight}, c.primaryBefore, seen); }, 15s)) << seen;
  ASSERT_TRUE(WaitFor([&] { return AnimatedOn(c.primaryBefore); }, 10s));

  for (const auto& args : c.change) ASSERT_TRUE(Xrandr(args));
  // The clock starts once the server has the change.
  EXPECT_TRUE(WaitFor([&] { return Covered(saver->Pid(), c.monitors, c.primary, seen); }, 1s))
      << "not covered within 1 s of the change: " << seen << "\nthe saver said: " << ReadText(Output());
  if (const char* shots = std::getenv("TODDLE_X11_SHOTS")) {
    SavePng(Grab(D(), Root()), std::string(shots) + "/covers-" + c.name + ".png");
  }
  EXPECT_TRUE(WaitFor([&] { return AnimatedOn(c.primary); }, 10s)) << "nothing drawn on the primary monitor";
  EXPECT_TRUE(Covered(saver->Pid(), c.monitors, c.primary, seen)) << seen;

  // Input is still the saver's, on every monitor: a key ends it.
  OtherClient probe(server_.Name());
  ASSERT_NE(probe.display, nullptr);
  EXPECT_TRUE(KeyboardHeld(probe.display));
  EXPECT_TRUE(PointerHeld(probe.display));
  PressKey();
  EXPECT_EQ(saver->ExitStatus(5s), 0) << ReadText(Output());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CoversMonitorTest,
    ::testing::Values(
        MonitorCase{"Added",
                    {},
                    kLeft,
                    {{"--setmonitor", "extra", Geometry(kExtra), "none"}},
                    {kLeft, kRight, kExtra},
                    kLeft},
        MonitorCase{"Removed", {}, kLeft, {{"--delmonitor", "right"}}, {kLeft}, kLeft},
        // A monitor is made primary by defining it again, marked.
        MonitorCase{"PrimaryChanged",
                    {},
                    kLeft,
                    {{"--delmonitor", "right"}, {"--setmonitor", "*right", Geometry(kRight), "none"}},
                    {kLeft, kRight},
                    kRight},
        MonitorCase{"PrimaryRemoved",
                    {{"--delmonitor", "right"}, {"--setmonitor", "*right", Geometry(kRight), "none"}},
                    kRight,
                    {{"--delmonitor", "right"}},
                    {kLeft},
                    kLeft}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::x11test
