// The hack against a stand-in compositor of the tests' own (standin_compositor.h), for what a
// real one does not do on request: a protocol error on one of the hack's objects is a fault
// of the hack's, so it ends with a non-zero status and one line that names the object's
// interface and the error; the compositor closing the connection is an ordinary end (status
// 0, nothing printed); a wl_compositor older than version 4 is refused with one line and no
// window; and a configure of sizes no output has (up to 2^31 - 1, on an output at scale 2 or
// 16) neither crashes it nor trips a sanitizer: it keeps drawing and ends with status 0 on
// SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin_compositor.h"

namespace toddle::waylandtest {
namespace {

using namespace toddle::testrig;
using Target = StandinCompositor::Target;

// The hack as the stand-in's one client: `--wayland`, with its end of the socket pair in
// WAYLAND_SOCKET. What it prints (standard output and error together: it prints nothing on
// the first) goes to a file of the test's.
struct Hack {
  explicit Hack(StandinCompositor& compositor) : output(dir.Path() + "/hack.txt") {
    Process::Setup setup;
    setup.env = {"WAYLAND_SOCKET=" + std::to_string(compositor.ClientFd())};
    setup.output = output;
    process = std::make_unique<Process>(std::vector<std::string>{HackPath(), "--wayland"}, setup);
    compositor.ClientStarted();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(output));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // How it ended, for failure messages.
  std::string Seen() const { return "it printed:\n" + ReadText(output); }

  TempDir dir;
  std::string output;
  std::unique_ptr<Process> process;
};

// Serves the compositor until the hack has ended (at most `within`); its exit status, none
// when it still runs or a signal killed it.
std::optional<int> EndOf(StandinCompositor& compositor, Hack& hack, Ms within = 20s) {
  compositor.ServeUntil([&] { return hack.process->Ended(); }, within);
  return hack.process->ExitStatus(0ms);
}

// Starts the hack and serves the compositor until the hack shows its fullscreen toplevel with
// a buffer attached.
::testing::AssertionResult Shows(StandinCompositor& compositor, Hack& hack) {
  if (!compositor.Ready() || !hack.process->Started()) {
    return ::testing::AssertionFailure() << "the stand-in compositor or the hack did not start";
  }
  if (compositor.ServeUntil([&] { return compositor.ShowsFullscreenBuffer() || hack.process->Ended(); }, 30s) &&
      compositor.ShowsFullscreenBuffer()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no fullscreen toplevel with a buffer; " << hack.Seen();
}

struct ErrorCase {
  const char* name;
  Target target;
  std::uint32_t code;
  const char* interface;  // the target's interface, as the line must name it
};

const ErrorCase kErrors[] = {
    {"shell", Target::Shell, 6, "xdg_wm_base"},      // unresponsive
    {"surface", Target::Surface, 2, "wl_surface"},   // invalid_size
    {"toplevel", Target::Toplevel, 2, "xdg_toplevel"},  // invalid_size
};

class ProtocolError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProtocolError, EndsWithAFailureAndOneLineNamingIt) {
  const ErrorCase& e = GetParam();
  StandinCompositor compositor;
  Hack hack(compositor);
  ASSERT_TRUE(Shows(compositor, hack));
  ASSERT_TRUE(compositor.PostError(e.target, e.code, "made up by the test"));

  const std::optional<int> status = EndOf(compositor, hack);
  ASSERT_TRUE(status) << "still running or killed (signal " << hack.process->KilledBy() << "); " << hack.Seen();
  EXPECT_NE(*status, 0) << hack.Seen();
  const std::vector<std::string> lines = hack.Lines();
  ASSERT_EQ(lines.size(), 1u) << hack.Seen();
  EXPECT_EQ(lines[0].rfind("toddle: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("protocol error " + std::to_string(e.code)), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(e.interface), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("made up by the test"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Objects, ProtocolError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The compositor leaving is how a session ends: no fault of the hack's.
TEST(CompositorLeaves, TheHackEndsQuietly) {
  StandinCompositor compositor;
  Hack hack(compositor);
  ASSERT_TRUE(Shows(compositor, hack));
  compositor.CloseClient();

  const std::optional<int> status = EndOf(compositor, hack);
  ASSERT_TRUE(status) << "still running or killed (signal " << hack.process->KilledBy() << "); " << hack.Seen();
  EXPECT_EQ(*status, 0) << hack.Seen();
  EXPECT_EQ(ReadText(hack.output), "");
}

// Its buffers' damage is given in buffer pixels (wl_surface.damage_buffer), from version 4.
TEST(OldCompositor, IsRefusedWithOneLineAndNoWindow) {
  StandinCompositor::Offer offer;
  offer.compositorVersion = 3;
  StandinCompositor compositor(offer);
  ASSERT_TRUE(compositor.Ready());
  Hack hack(compositor);

  const std::optional<int> status = EndOf(compositor, hack);
  ASSERT_TRUE(status) << "still running or killed (signal " << hack.process->KilledBy() << "); " << hack.Seen();
  EXPECT_NE(*status, 0) << hack.Seen();
  const std::vector<std::string> lines = hack.Lines();
  ASSERT_EQ(lines.size(), 1u) << hack.Seen();
  EXPECT_NE(lines[0].find("wl_compositor version 4"), std::string::npos) << lines[0];
  EXPECT_TRUE(compositor.Surfaces().empty()) << compositor.Surfaces().size() << " surfaces made";
}

struct HostileCase {
  const char* name;
  int scale;                   // the output's
  std::int32_t width, height;  // the configure the compositor sends once the hack shows
};

constexpr std::int32_t kHuge = 1 << 30;
constexpr std::int32_t kLargest = INT32_MAX;

const HostileCase kHostile[] = {
    {"huge_at_scale_2", 2, kHuge, kHuge},
    {"huge_at_scale_16", 16, kHuge, kHuge},
    {"largest_at_scale_16", 16, kLargest, kLargest},
    {"wide_and_flat_at_scale_16", 16, kLargest, 1},
};

class HostileSize : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSize, KeepsDrawingAndEndsCleanlyOnSigterm) {
  const HostileCase& h = GetParam();
  StandinCompositor::Offer offer;
  offer.outputScale = h.scale;
  StandinCompositor compositor(offer);
  Hack hack(compositor);
  ASSERT_TRUE(Shows(compositor, hack));

  // Acknowledged once the hack has taken the configure in; a commit with a buffer after that
  // shows it still draws.
  const std::uint32_t serial = compositor.Configure(h.width, h.height);
  const auto drawsAfter = [&] {
    for (const StandinCompositor::SurfaceState& s : compositor.Surfaces()) {
      if (s.alive && s.toplevel && s.acked >= serial && s.bufferCommitsSinceAck > 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(compositor.ServeUntil([&] { return drawsAfter() || hack.process->Ended(); }, 30s) && drawsAfter())
      << "no buffer committed after the configure; " << hack.Seen();
  ASSERT_FALSE(hack.process->Ended()) << "exit status " << hack.process->ExitStatus(0ms).value_or(-1) << ", signal "
                                      << hack.process->KilledBy() << "; " << hack.Seen();

  hack.process->Signal(SIGTERM);
  const std::optional<int> status = EndOf(compositor, hack);
  ASSERT_TRUE(status) << "still running or killed (signal " << hack.process->KilledBy() << "); " << hack.Seen();
  EXPECT_EQ(*status, 0) << hack.Seen();
  EXPECT_EQ(ReadText(hack.output), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostileSize, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::waylandtest
