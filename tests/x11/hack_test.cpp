// The hack on private X servers: in a window of the test's own it shows the intro (title and
// credit, pixel for pixel as the software painter draws them, with and without MIT-SHM, and
// converted on 16-bit and 30-bit screens) and then the walking sprite, whose frames change; it
// follows the window's size; it ends with status 0 when its window is destroyed and on SIGTERM
// or SIGINT, also while its server does not answer; in a window of its own it ends on a key, a
// click, the third pointer movement or the window manager's close; bad options get one usage
// line, status 1 and no window.
// GoogleTest before Xlib's headers (through rig.h), whose Bool macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "rig.h"
#include <X11/extensions/XTest.h>
// clang-format on
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace toddle::x11test {
namespace {

class HackTest : public ::testing::Test {
 protected:
  explicit HackTest(const std::vector<std::string>& serverExtra = {}, const std::string& screen = "1024x768x24")
      : server_(screen, serverExtra) {}

  void SetUp() override { ASSERT_TRUE(server_.Running()) << "Xvfb did not start"; }

  Display* D() { return server_.Connection(); }

  // A white window of the test's own, mapped.
  Window MakeWindow(int width, int height) {
    const int s = DefaultScreen(D());
    const Window w = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, WhitePixel(D(), s), WhitePixel(D(), s));
    XMapWindow(D(), w);
    XSync(D(), False);
    return w;
  }

  std::unique_ptr<Process> StartHack(std::vector<std::string> args) {
    args.insert(args.begin(), HackPath());
    auto hack = std::make_unique<Process>(args, Process::Setup{{"DISPLAY=" + server_.Name()}, false, Output()});
    EXPECT_TRUE(hack->Started());
    return hack;
  }

  std::string Output() const { return dir_.Path() + "/output.txt"; }
  std::string ReadOutput() const { return ReadText(Output()); }

  static std::string Id(Window w) { return std::to_string(w); }

  // Waits until the window shows the intro as the software painter draws it at its size.
  ::testing::AssertionResult ShowsIntro(Window w, int width, int height, Ms within = 15s) {
    const Frame expected = ExpectedSaver(width, height, 1);
    Frame seen;
    if (WaitFor([&] { return Differences(seen = Grab(D(), w), expected) == 0; }, within)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << Differences(seen, expected) << " pixels differ from the intro at "
                                         << width << "x" << height << " after " << within.count() << " ms";
  }

  XServer server_;
  TempDir dir_;
};

// --- The intro, the sprite, and how the pixels travel -------------------------------------

struct PutCase {
  const char* name;
  bool sharedMemory;
};

class HackPixelsTest : public HackTest, public ::testing::WithParamInterface<PutCase> {
 protected:
  HackPixelsTest() : HackTest(GetParam().sharedMemory ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}) {}

  // Whether the process holds a System V shared-memory segment it made (the MIT-SHM image).
  static bool MadeSharedMemory(pid_t pid) {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      long key, shmid, perms, size, cpid;
      if (fields >> key >> shmid >> perms >> size >> cpid && cpid == pid) return true;
    }
    return false;
  }
};

TEST_P(HackPixelsTest, IntroThenTheSpriteWalkingThroughItsFrames) {
  const Window w = MakeWindow(640, 480);
  auto hack = StartHack({"--window-id", Id(w)});
  ASSERT_TRUE(ShowsIntro(w, 640, 480));
  // The credit line's glyphs, not only its box.
  EXPECT_GT(LitPixels(Grab(D(), w), CreditTextArea(640, 480)), 100);
  EXPECT_EQ(MadeSharedMemory(hack->Pid()), GetParam().sharedMemory);

  // After the intro the sprite moves, a new frame picture at almost every step (a walk, or an
  // approach that grows it, or a wave).
  std::set<std::string> frames;
  std::set<std::pair<int, int>> places;
  WaitFor(
      [&] {
        Box box{};
        const std::string picture = SpritePicture(Grab(D(), w), &box);
        if (!picture.empty()) {
          frames.insert(picture);
          places.insert({box.left, box.width});
        }
        return frames.size() >= 2 && places.size() >= 3;
      },
      20s);
  EXPECT_GE(frames.size(), 2u) << "frame pictures seen";
  EXPECT_GE(places.size(), 3u) << "places and sizes seen";
  EXPECT_FALSE(hack->Ended());
}

INSTANTIATE_TEST_SUITE_P(Puts, HackPixelsTest,
                         ::testing::Values(PutCase{"SharedMemory", true}, PutCase{"PlainImages", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Screens of other depths: no shared memory for them, and every pixel converted by the
// visual's masks. What the screen shows must be the painter's frame with each component scaled
// to its channel: its top bits on a channel of fewer than 8 bits, and on a deeper channel the
// full range (white is 1023 of 1023 on a 30-bit screen, not 1020).
struct DepthCase {
  const char* name;
  const char* screen;
  int redBits, greenBits, blueBits;  // of the visual, as Quantized keeps them (at most 8)
};

class HackDepthTest : public HackTest, public ::testing::WithParamInterface<DepthCase> {
 protected:
  HackDepthTest() : HackTest({}, GetParam().screen) {}
};

TEST_P(HackDepthTest, PutsThePixelsConvertedToTheScreensDepth) {
  const DepthCase& c = GetParam();
  const Window w = MakeWindow(400, 300);
  auto hack = StartHack({"--window-id", Id(w)});
  const Frame painted = ExpectedSaver(400, 300, 1);
  const Frame expected = Quantized(painted, c.redBits, c.greenBits, c.blueBits);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = Grab(D(), w), expected) == 0; }, 15s))
      << Differences(seen, expected) << " pixels differ";
  EXPECT_GT(LitPixels(seen, CreditTextArea(400, 300)), 100);
  EXPECT_EQ(OffScale(D(), w, painted), 0) << "pixels whose channels are not the components at the screen's scale";
}

INSTANTIATE_TEST_SUITE_P(Depths, HackDepthTest,
                         ::testing::Values(DepthCase{"SixteenBits", "800x600x16", 5, 6, 5},
                                           DepthCase{"ThirtyBits", "800x600x30", 8, 8, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Size --------------------------------------------------------------------------------

TEST_F(HackTest, FollowsTheWindowWhenItIsResized) {
  const Window w = MakeWindow(400, 300);
  auto hack = StartHack({"--window-id", Id(w)});
  ASSERT_TRUE(ShowsIntro(w, 400, 300));
  XResizeWindow(D(), w, 800, 600);
  XSync(D(), False);

  // The saver hears the resize: the whole new area is painted, with the intro centred again
  // for the new size, as it would have been placed there from the start.
  const Frame grown = ExpectedSaver(800, 600, 1);
  Frame seen;
  EXPECT_TRUE(WaitFor([&] { return Differences(seen = Grab(D(), w), grown) == 0; }, 5s))
      << Differences(seen, grown) << " pixels differ";

  // The sprite starts from the new size's centre (660 twips left of it and 740 above it, so
  // at about 356, 251): at the old size it would start near 156, 101.
  Box box{};
  ASSERT_TRUE(WaitFor([&] { return !SpritePicture(Grab(D(), w), &box).empty(); }, 15s));
  EXPECT_NEAR(box.left, 356, 60);
  EXPECT_NEAR(box.top, 251, 60);
}

// --- How it ends -------------------------------------------------------------------------

TEST_F(HackTest, EndsWhenItsWindowIsDestroyed) {
  const Window w = MakeWindow(320, 240);
  auto hack = StartHack({"--window-id", Id(w)});
  ASSERT_TRUE(ShowsIntro(w, 320, 240));
  XDestroyWindow(D(), w);
  XSync(D(), False);
  EXPECT_EQ(hack->ExitStatus(5s), 0);
}

struct SignalCase {
  const char* name;
  int signal;
  bool ownWindow;
};

class HackSignalTest : public HackTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(HackSignalTest, EndsQuietlyWithStatusZero) {
  std::unique_ptr<Process> hack;
  if (GetParam().ownWindow) {
    hack = StartHack({});
    Window own = None;
    ASSERT_TRUE(WaitFor([&] { return (own = WindowOfProcess(D(), hack->Pid())) != None && !Grab(D(), own).pixels.empty(); }, 15s));
  } else {
    const Window w = MakeWindow(320, 240);
    hack = StartHack({"--window-id", Id(w)});
    ASSERT_TRUE(ShowsIntro(w, 320, 240));
  }
  hack->Signal(GetParam().signal);
  EXPECT_EQ(hack->ExitStatus(5s), 0) << "killed by signal " << hack->KilledBy();
  EXPECT_EQ(ReadOutput(), "");
  EXPECT_EQ(WindowOfProcess(D(), hack->Pid()), None);
}

INSTANTIATE_TEST_SUITE_P(Signals, HackSignalTest,
                         ::testing::Values(SignalCase{"TermInGivenWindow", SIGTERM, false},
                                           SignalCase{"IntInGivenWindow", SIGINT, false},
                                           SignalCase{"TermInOwnWindow", SIGTERM, true},
                                           SignalCase{"IntInOwnWindow", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A server that does not answer cannot keep the hack from ending -------------------------

// Whether the process has a handler for `signal` installed (its caught-signals mask).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

struct StallCase {
  const char* name;
  bool stopBeforeStart;  // stopped while the hack opens the display, or while it draws
};

class HackStalledServerTest : public HackTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(HackStalledServerTest, SigtermStillEndsItWithStatusZero) {
  const Window w = MakeWindow(320, 240);
  std::unique_ptr<Process> hack;
  if (!GetParam().stopBeforeStart) {
    hack = StartHack({"--window-id", Id(w)});
    ASSERT_TRUE(ShowsIntro(w, 320, 240));
  }
  ASSERT_EQ(kill(server_.Pid(), SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{server_.Pid()};
  if (GetParam().stopBeforeStart) {
    hack = StartHack({"--window-id", Id(w)});
    ASSERT_TRUE(WaitFor([&] { return Catches(hack->Pid(), SIGTERM); }, 15s));
  }
  hack->Signal(SIGTERM);
  // The hack has half a second; the bound here only tells "ended" from "hangs".
  EXPECT_EQ(hack->ExitStatus(5s), 0) << "killed by signal " << hack->KilledBy();
}

INSTANTIATE_TEST_SUITE_P(Stalls, HackStalledServerTest,
                         ::testing::Values(StallCase{"WhileDrawing", false}, StallCase{"WhileOpeningTheDisplay", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Its own window ends on input, as on Windows, and on the window manager's close ---------

enum class Input { Key, Click, PointerMoves, WindowManagerClose };
struct InputCase {
  const char* name;
  Input input;
};

class HackInputTest : public HackTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(HackInputTest, EndsItsOwnWindow) {
  auto hack = StartHack({});
  Window own = None;
  ASSERT_TRUE(WaitFor([&] { return (own = WindowOfProcess(D(), hack->Pid())) != None && !Grab(D(), own).pixels.empty(); }, 15s));
  ASSERT_TRUE(ShowsIntro(own, 800, 600));
  switch (GetParam().input) {
    case Input::Key:
      XSetInputFocus(D(), own, RevertToPointerRoot, CurrentTime);
      XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), True, CurrentTime);
      XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), False, CurrentTime);
      break;
    case Input::Click:
      XTestFakeMotionEvent(D(), -1, 100, 100, CurrentTime);
      XTestFakeButtonEvent(D(), 1, True, CurrentTime);
      XTestFakeButtonEvent(D(), 1, False, CurrentTime);
      break;
    case Input::PointerMoves:
      // Two changes of the pointer's place leave it running; the third ends it.
      XTestFakeMotionEvent(D(), -1, 100, 100, CurrentTime);
      XTestFakeMotionEvent(D(), -1, 200, 150, CurrentTime);
      XSync(D(), False);
      EXPECT_FALSE(hack->ExitStatus(500ms).has_value()) << "ended before the third movement";
      XTestFakeMotionEvent(D(), -1, 300, 200, CurrentTime);
      break;
    case Input::WindowManagerClose: {
      // What a window manager sends when the window's close button is pressed.
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = own;
      close.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(XInternAtom(D(), "WM_DELETE_WINDOW", False));
      close.xclient.data.l[1] = CurrentTime;
      XSendEvent(D(), own, False, NoEventMask, &close);
      break;
    }
  }
  XSync(D(), False);
  EXPECT_EQ(hack->ExitStatus(5s), 0) << "killed by signal " << hack->KilledBy();
}

INSTANTIATE_TEST_SUITE_P(Inputs, HackInputTest,
                         ::testing::Values(InputCase{"Key", Input::Key}, InputCase{"Click", Input::Click},
                                           InputCase{"PointerMoves", Input::PointerMoves},
                                           InputCase{"WindowManagerClose", Input::WindowManagerClose}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window of another program takes no input from the hack: input there ends nothing.
TEST_F(HackTest, InputToAGivenWindowEndsNothing) {
  const Window w = MakeWindow(640, 480);
  auto hack = StartHack({"--window-id", Id(w)});
  ASSERT_TRUE(ShowsIntro(w, 640, 480));
  XSetInputFocus(D(), w, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), True, CurrentTime);
  XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_a), False, CurrentTime);
  for (int i = 1; i <= 4; ++i) XTestFakeMotionEvent(D(), -1, 50 * i, 40 * i, CurrentTime);
  XTestFakeButtonEvent(D(), 1, True, CurrentTime);
  XTestFakeButtonEvent(D(), 1, False, CurrentTime);
  XSync(D(), False);
  EXPECT_FALSE(hack->ExitStatus(1s).has_value());
}

// --- The command line --------------------------------------------------------------------

struct BadOptionsCase {
  const char* name;
  std::vector<std::string> args;
};

class HackBadOptionsTest : public HackTest, public ::testing::WithParamInterface<BadOptionsCase> {};

TEST_P(HackBadOptionsTest, OneUsageLineStatusOneAndNoWindow) {
  // Every window made on the display from now on is reported here.
  XSelectInput(D(), DefaultRootWindow(D()), SubstructureNotifyMask);
  XSync(D(), False);
  auto hack = StartHack(GetParam().args);
  EXPECT_EQ(hack->ExitStatus(10s), 1);
  const std::string output = ReadOutput();
  EXPECT_NE(output.find("usage: toddle"), std::string::npos) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  XSync(D(), False);
  XEvent e;
  EXPECT_FALSE(XCheckTypedEvent(D(), CreateNotify, &e)) << "a window was made";
}

INSTANTIATE_TEST_SUITE_P(
    Options, HackBadOptionsTest,
    ::testing::Values(BadOptionsCase{"UnknownOption", {"--bogus"}}, BadOptionsCase{"StrayArgument", {"stray"}},
                      BadOptionsCase{"MissingWindowId", {"--window-id"}},
                      BadOptionsCase{"WindowIdNotANumber", {"--window-id", "banana"}},
                      BadOptionsCase{"WindowIdZero", {"-window-id", "0"}},
                      BadOptionsCase{"NoSuchWindow", {"--window-id", "0x1ffffffe"}},
                      BadOptionsCase{"ValueOnAFlag", {"--root=yes"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HackTest, HelpListsTheOptions) {
  auto hack = StartHack({"--help"});
  EXPECT_EQ(hack->ExitStatus(10s), 0);
  const std::string output = ReadOutput();
  for (const char* option : {"--root", "--window-id", "--display", "XSCREENSAVER_WINDOW"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace toddle::x11test
