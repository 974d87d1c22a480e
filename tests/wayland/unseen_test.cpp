// The saver while no output shows it, against the stand-in compositor (standin_compositor.h),
// which plays what a compositor with its outputs powered down does and sway 1.7 on headless
// outputs will not: frame callbacks that go unanswered, the window's surface leaving every
// output, the last output going. Each way, once the saver has seen it (well past the second a
// frame may take), the process is not woken at all for some seconds (its context switches, as
// make bench counts them) and commits nothing; shown again (the frame answered, the surface
// entering an output, an output coming) it draws again at once and goes on animating, and
// SIGTERM ends it with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "standin_compositor.h"

namespace toddle::waylandtest {
namespace {

using namespace toddle::testrig;

// Buffers committed on every surface so far.
int BufferCommits(const StandinCompositor& compositor) {
  int n = 0;
  for (const auto& s : compositor.Surfaces()) n += s.bufferCommits;
  return n;
}

// The saver's window: the fullscreen toplevel that a subsurface with a buffer sits on.
int WindowSurface(const StandinCompositor& compositor) {
  const auto surfaces = compositor.Surfaces();
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    if (!surfaces[i].alive || !surfaces[i].toplevel) continue;
    for (const auto& s : surfaces) {
      if (s.alive && s.parent == static_cast<int>(i) && s.buffer) return static_cast<int>(i);
    }
  }
  return -1;
}

enum class Unseen { FramesUnanswered, LeftEveryOutput, OutputGone };

struct UnseenCase {
  const char* name;
  Unseen how;
};

const UnseenCase kUnseen[] = {
    {"frames_unanswered", Unseen::FramesUnanswered},
    {"left_every_output", Unseen::LeftEveryOutput},
    {"output_gone", Unseen::OutputGone},
};

void PrintTo(const UnseenCase& c, std::ostream* out) { *out << c.name; }

class NoOutputShowsIt : public ::testing::TestWithParam<UnseenCase> {};

TEST_P(NoOutputShowsIt, TheSaverIsNotWokenAndDrawsAgainAtOnceWhenShown) {
  const Unseen how = GetParam().how;
  StandinCompositor::Offer offer;
  offer.framesAtOnce = false;
  StandinCompositor compositor(offer);
  ASSERT_TRUE(compositor.Ready());
  TempDir dir;
  const std::string output = dir.Path() + "/hack.txt";
  Process::Setup setup;
  setup.env = {"WAYLAND_SOCKET=" + std::to_string(compositor.ClientFd())};
  setup.output = output;
  Process hack({HackPath(), "--wayland"}, setup);
  compositor.ClientStarted();
  ASSERT_TRUE(hack.Started());

  // Frames answered as a screen would (unless the outputs are off), for `ms`.
  bool answering = true;
  const auto serve = [&](int ms) {
    compositor.ServeUntil([&] {
      if (answering) compositor.AnswerFrames();
      return hack.Ended();
    }, Ms(ms));
  };
  const auto servedUntil = [&](const std::function<bool()>& done, Ms within) {
    return compositor.ServeUntil([&] {
      if (answering) compositor.AnswerFrames();
      return done() || hack.Ended();
    }, within) && done();
  };

  // Shown, and animating: the intro's parts come one commit after another.
  ASSERT_TRUE(servedUntil([&] { return WindowSurface(compositor) >= 0 && BufferCommits(compositor) >= 4; }, 30s))
      << "the saver was not shown animating; it printed:\n" << ReadText(output);
  const int window = WindowSurface(compositor);
  compositor.SurfaceOnOutput(window, 0, true);
  serve(500);

  switch (how) {
    case Unseen::FramesUnanswered: answering = false; break;
    case Unseen::LeftEveryOutput: compositor.SurfaceOnOutput(window, 0, false); break;
    case Unseen::OutputGone: compositor.RemoveOutput(0, false); break;
  }
  // Well past the second a frame may take before the saver counts it unanswered.
  serve(2500);
  ASSERT_FALSE(hack.Ended()) << ReadText(output);
  const long switchesBefore = ContextSwitches(hack.Pid());
  const int commitsBefore = BufferCommits(compositor);
  serve(3000);
  EXPECT_EQ(ContextSwitches(hack.Pid()) - switchesBefore, 0) << "the saver was woken while no output showed it";
  EXPECT_EQ(BufferCommits(compositor), commitsBefore) << "the saver drew while no output showed it";

  switch (how) {
    case Unseen::FramesUnanswered: answering = true; break;
    case Unseen::LeftEveryOutput: compositor.SurfaceOnOutput(window, 0, true); break;
    case Unseen::OutputGone: compositor.AddOutput(1280, 720, 1); break;
  }
  // At once (this bound only ends the wait), and on from there.
  EXPECT_TRUE(servedUntil([&] { return BufferCommits(compositor) >= commitsBefore + 3; }, 10s))
      << "the saver did not draw again once shown; it printed:\n" << ReadText(output);

  ASSERT_FALSE(hack.Ended()) << ReadText(output);
  hack.Signal(SIGTERM);
  compositor.ServeUntil([&] { return hack.Ended(); }, 20s);
  EXPECT_EQ(hack.ExitStatus(0ms), std::optional<int>(0)) << ReadText(output);
  EXPECT_EQ(ReadText(output), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, NoOutputShowsIt, ::testing::ValuesIn(kUnseen),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::waylandtest
