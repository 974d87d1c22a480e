// The hack against a stand-in compositor of the tests' own (standin_compositor.h), for what a
// real one does not do on request: a protocol error on one of the hack's objects is a fault
// of the hack's, so it ends with a non-zero status and one line that names the object's
// interface and the error; the compositor closing the connection is an ordinary end (status
// 0, nothing printed); a wl_compositor older than version 4 is refused with one line and no
// window; and a configure of sizes no output has (up to 2^31 - 1, on an output at scale 2 or
// 16) neither crashes it nor trips a sanitizer: it keeps drawing and ends with status 0 on
// SIGTERM. What it asks of the compositor to show the saver: the window's background one pixel
// stretched by the viewporter (a single-pixel buffer where offered), what it paints in a
// subsurface of that box's size, at a whole scale with the buffer scale and at a fractional one
// in the output's own pixels at that DPI (144 at 150 %) with the viewport giving the logical
// size; put together as a compositor would, that is exactly the software painter's intro.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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

// The hack still runs; SIGTERM ends it with status 0, nothing printed.
void StillRunsAndEndsCleanlyOnSigterm(StandinCompositor& compositor, Hack& hack) {
  ASSERT_FALSE(hack.process->Ended()) << "exit status " << hack.process->ExitStatus(0ms).value_or(-1) << ", signal "
                                      << hack.process->KilledBy() << "; " << hack.Seen();
  hack.process->Signal(SIGTERM);
  const std::optional<int> status = EndOf(compositor, hack);
  ASSERT_TRUE(status) << "still running or killed (signal " << hack.process->KilledBy() << "); " << hack.Seen();
  EXPECT_EQ(*status, 0) << hack.Seen();
  EXPECT_EQ(ReadText(hack.output), "");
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
  StillRunsAndEndsCleanlyOnSigterm(compositor, hack);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostileSize, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An output that goes ---------------------------------------------------------------------

// When an output goes, a compositor may already have sent more of it: its mode, scale and
// done, the pointer's enter on and leave from its cover. The hack reads them after the
// output's removal, in the same dispatch; each must find what it names still alive (the
// output's record once went with the removal while its wl_output still took events).
struct GoneCase {
  const char* name;
  int output;  // 0 is the saver's, 1 is black
};

const GoneCase kGone[] = {{"the_savers", 0}, {"a_black_one", 1}};

class OutputGoes : public ::testing::TestWithParam<GoneCase> {};

TEST_P(OutputGoes, WithItsEventsStillQueuedTheSaverMovesOrStaysAndEndsCleanly) {
  StandinCompositor::Offer offer;
  offer.outputs = 2;
  offer.seat = true;
  StandinCompositor compositor(offer);
  Hack hack(compositor);
  ASSERT_TRUE(Shows(compositor, hack));
  // The cover on `output` and the window with the saver's subsurface, shown or not.
  const auto coverShown = [&](int output) {
    const auto surfaces = compositor.Surfaces();
    return std::any_of(surfaces.begin(), surfaces.end(), [&](const auto& s) {
      return s.alive && s.toplevel && s.output == output && s.buffer;
    });
  };
  const auto saverOn = [&](int output) {
    const auto surfaces = compositor.Surfaces();
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
      if (!surfaces[i].alive || surfaces[i].output != output) continue;
      for (const auto& s : surfaces) {
        if (s.alive && s.parent == static_cast<int>(i) && s.buffer) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(compositor.ServeUntil([&] { return (coverShown(0) && coverShown(1) && saverOn(0)) || hack.process->Ended(); }, 20s) &&
              saverOn(0))
      << "not both outputs covered with the saver on the first; " << hack.Seen();

  const int stays = 1 - GetParam().output;
  compositor.RemoveOutput(GetParam().output, true);
  EXPECT_TRUE(compositor.ServeUntil([&] { return saverOn(stays) || hack.process->Ended(); }, 20s) && saverOn(stays))
      << "the saver is not on the output that stays; " << hack.Seen();
  StillRunsAndEndsCleanlyOnSigterm(compositor, hack);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputGoes, ::testing::ValuesIn(kGone),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What it asks to show the saver ------------------------------------------------------------

struct ShowCase {
  const char* name;
  int outputScale;     // wl_output's whole scale
  int fractional;      // the preferred fractional scale in 120ths; 0: the protocol is not offered
  bool singlePixel;    // single-pixel buffers are offered
  int width, height;   // the output's mode, its own pixels
  int dpi;             // what the saver must be drawn at
  bool subsurfaces = true;  // wl_subcompositor and wp_viewporter are offered
};

const ShowCase kShows[] = {
    {"scale_1", 1, 0, false, 1280, 720, 96},
    {"scale_1_single_pixel", 1, 0, true, 1280, 720, 96},
    {"scale_2", 2, 0, false, 2560, 1440, 192},
    // A compositor that offers fractional scales says 200 % as 240: drawn as a whole scale.
    {"fractional_200", 2, 240, false, 2560, 1440, 192},
    // 150 %: wl_output says 2 (rounded up, as KWin does), the surface prefers 180.
    {"fractional_150", 2, 180, false, 1920, 1080, 144},
    {"fractional_150_single_pixel", 2, 180, true, 1920, 1080, 144},
    // A compositor without them gets buffers of the whole window, as before.
    {"no_subsurfaces", 1, 0, false, 1280, 720, 96, false},
};

void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }

// The surfaces of the saver's window: its toplevel and the subsurface on it.
struct Window {
  const StandinCompositor::SurfaceState* top = nullptr;
  const StandinCompositor::SurfaceState* box = nullptr;
};

Window WindowOf(const std::vector<StandinCompositor::SurfaceState>& surfaces) {
  Window w;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    if (!surfaces[i].alive || !surfaces[i].toplevel || !surfaces[i].buffer) continue;
    w.top = &surfaces[i];
    for (const auto& s : surfaces) {
      if (s.alive && s.parent == static_cast<int>(i) && s.buffer) w.box = &s;
    }
  }
  return w;
}

// What a compositor shows of the window at `scale120` on an output of `width` x `height`
// pixels: the toplevel's one colour stretched over it, the subsurface's buffer 1:1 at its
// place. Empty, with `why` said, when what the client asked cannot be shown 1:1: a backdrop
// that is not one pixel stretched to the logical size, a subsurface whose buffer is not its
// logical size at that scale, or a place off the output's pixel grid.
Frame Composed(const Window& w, int scale120, int width, int height, std::string& why) {
  std::ostringstream s;
  // A buffer of the whole window shows as it is.
  if (w.top && !w.box && w.top->bufferWidth == width && w.top->bufferHeight == height &&
      w.top->pixels.size() == static_cast<std::size_t>(width) * height) {
    return {width, height, w.top->pixels};
  }
  const int logicalWidth = width * 120 / scale120, logicalHeight = height * 120 / scale120;
  if (!w.top || w.top->bufferWidth != 1 || w.top->bufferHeight != 1 || w.top->pixels.size() != 1 ||
      w.top->viewportWidth != logicalWidth || w.top->viewportHeight != logicalHeight) {
    s << "the window is not one pixel stretched to " << logicalWidth << "x" << logicalHeight;
    if (w.top) {
      s << " (its buffer " << w.top->bufferWidth << "x" << w.top->bufferHeight << ", viewport "
        << w.top->viewportWidth << "x" << w.top->viewportHeight << ")";
    }
    why = s.str();
    return {};
  }
  Frame f{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, w.top->pixels[0])};
  if (!w.box) return f;
  const auto& b = *w.box;
  // The subsurface's size in logical pixels: its viewport's, else its buffer over its scale.
  const int boxWidth = b.viewportWidth > 0 ? b.viewportWidth : b.bufferWidth / b.bufferScale;
  const int boxHeight = b.viewportHeight > 0 ? b.viewportHeight : b.bufferHeight / b.bufferScale;
  const bool exact = boxWidth * scale120 == b.bufferWidth * 120 && boxHeight * scale120 == b.bufferHeight * 120 &&
                     b.x * scale120 % 120 == 0 && b.y * scale120 % 120 == 0 &&
                     b.pixels.size() == static_cast<std::size_t>(b.bufferWidth) * b.bufferHeight;
  if (!exact) {
    s << "the subsurface's buffer " << b.bufferWidth << "x" << b.bufferHeight << " (scale " << b.bufferScale
      << ") shows as " << boxWidth << "x" << boxHeight << " at " << b.x << "," << b.y;
    why = s.str();
    return {};
  }
  const int left = b.x * scale120 / 120, top = b.y * scale120 / 120;
  for (int y = 0; y < b.bufferHeight; ++y) {
    for (int x = 0; x < b.bufferWidth; ++x) {
      if (left + x >= 0 && left + x < width && top + y >= 0 && top + y < height) {
        f.pixels[static_cast<std::size_t>(top + y) * width + left + x] =
            b.pixels[static_cast<std::size_t>(y) * b.bufferWidth + x];
      }
    }
  }
  return f;
}

class Presents : public ::testing::TestWithParam<ShowCase> {};

TEST_P(Presents, TheIntroExactlyAtTheOutputsScaleFromBuffersOfWhatIsPainted) {
  const ShowCase& c = GetParam();
  StandinCompositor::Offer offer;
  offer.outputScale = c.outputScale;
  offer.fractionalScale = c.fractional;
  offer.singlePixelBuffers = c.singlePixel;
  offer.outputWidth = c.width;
  offer.outputHeight = c.height;
  offer.subcompositor = offer.viewporter = c.subsurfaces;
  StandinCompositor compositor(offer);
  const Frame intro = ExpectedSaver(c.width, c.height, 1, c.dpi);
  Hack hack(compositor);
  ASSERT_TRUE(Shows(compositor, hack));
  // A real compositor then sends the fullscreen size in logical pixels.
  const int scale120 = c.fractional ? c.fractional : 120 * c.outputScale;
  compositor.Configure(c.width * 120 / scale120, c.height * 120 / scale120);

  std::string why;
  Frame seen;
  long differences = -1;
  compositor.ServeUntil(
      [&] {
        why.clear();
        seen = Composed(WindowOf(compositor.Surfaces()), scale120, c.width, c.height, why);
        differences = seen.width ? Differences(seen, intro) : -1;
        return differences == 0 || hack.process->Ended();
      },
      20s);
  EXPECT_EQ(differences, 0) << (why.empty() ? "pixels differ from the intro at " + std::to_string(c.dpi) + " DPI" : why)
                            << "; " << hack.Seen();
  if (seen.width) SavePng(seen, ::testing::TempDir() + "/standin_" + c.name + ".png");
  const std::vector<StandinCompositor::SurfaceState> surfaces = compositor.Surfaces();
  const Window w = WindowOf(surfaces);
  if (!c.subsurfaces) return;
  ASSERT_TRUE(w.top && w.box);
  EXPECT_EQ(w.top->singlePixel, c.singlePixel);
  // The pointer over what is painted is over the window.
  EXPECT_TRUE(w.box->noInput);
  // Nothing of the output's size was ever made: the largest buffer is the intro's box.
  EXPECT_LT(compositor.LargestBuffer(), static_cast<long>(c.width) * c.height / 4);
  EXPECT_FALSE(hack.process->Ended()) << hack.Seen();
}

INSTANTIATE_TEST_SUITE_P(Scales, Presents, ::testing::ValuesIn(kShows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toddle::waylandtest
