// The buffer pool's promise (a buffer the compositor holds or shows is never freed, reused or
// written), through the two presenters that paint from it, in this process against the
// stand-in compositor: what is painted grows and shrinks by factors up to the whole window and
// moves, while the compositor releases each buffer at once, when the next replaces it, or
// never. After every update the compositor must show exactly what was painted last, and must
// have seen no held buffer written or destroyed; AddressSanitizer watches the rest (the box
// presenter once replaced the buffer on screen and then read it).
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <memory>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "backends/wayland/backdrop.h"
#include "backends/wayland/box_presenter.h"
#include "backends/wayland/globals.h"
#include "backends/wayland/shm_presenter.h"
#include "standin_compositor.h"
#include "viewporter-client-protocol.h"

namespace toddle::waylandtest {
namespace {

using Release = StandinCompositor::Release;

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kBackground = 0;

// A client of the stand-in in this process, with the globals the presenters use and the
// window's surface. Pump() passes requests and events both ways until both sides are idle.
struct Client {
  explicit Client(StandinCompositor& c) : compositor(c) {
    display = wl_display_connect_to_fd(c.TakeClientFd());
    if (!display) return;
    registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {&Global, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, this);
    Pump();
    if (globals.compositor) surface = wl_compositor_create_surface(globals.compositor);
  }
  ~Client() {
    if (!display) return;
    if (surface) wl_surface_destroy(surface);
    if (globals.viewporter) wp_viewporter_destroy(globals.viewporter);
    if (globals.subcompositor) wl_subcompositor_destroy(globals.subcompositor);
    if (globals.shm) wl_shm_destroy(globals.shm);
    if (globals.compositor) wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
  }
  static void Global(void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
    wayland::Globals& g = static_cast<Client*>(data)->globals;
    const std::string i = interface;
    if (i == wl_compositor_interface.name) g.compositor = Bind<wl_compositor>(r, name, &wl_compositor_interface, 4);
    if (i == wl_shm_interface.name) g.shm = Bind<wl_shm>(r, name, &wl_shm_interface, 1);
    if (i == wl_subcompositor_interface.name) g.subcompositor = Bind<wl_subcompositor>(r, name, &wl_subcompositor_interface, 1);
    if (i == wp_viewporter_interface.name) g.viewporter = Bind<wp_viewporter>(r, name, &wp_viewporter_interface, 1);
  }
  template <typename T>
  static T* Bind(wl_registry* r, std::uint32_t name, const wl_interface* interface, std::uint32_t version) {
    return static_cast<T*>(wl_registry_bind(r, name, interface, version));
  }
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      wl_display_flush(display);
      compositor.ServeOnce(0);
      while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
      wl_display_read_events(display);
      wl_display_dispatch_pending(display);
    }
  }

  StandinCompositor& compositor;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wayland::Globals globals;
  wl_surface* surface = nullptr;
};

enum class Kind { Box, Whole };

struct Sequence {
  const char* name;
  std::vector<model::RectPx> painted;  // what is not background, update by update
  // Before this update the presenter is made again, as the window's is at a new size or
  // scale (the backdrop is shown anew, the last presenter's buffers may still be held); -1: never.
  int remadeAt = -1;
};

// Each grows or shrinks what is painted by up to the whole window, and moves it.
const Sequence kSequences[] = {
    // Three buffers of rising sizes, back to the smallest, then past all of them fourfold.
    {"grow_shrink_outgrow",
     {{10, 10, 40, 40}, {20, 10, 100, 100}, {30, 20, 40, 40}, {0, 0, kWidth, kHeight}, {50, 60, 40, 40},
      {5, 5, 320, 240}, {0, 0, kWidth, kHeight}, {100, 100, 16, 16}}},
    // Small steps of a walking sprite between jumps to the whole window and to nothing.
    {"walk_and_jump",
     {{0, 0, 64, 48}, {8, 0, 64, 48}, {16, 4, 64, 48}, {0, 0, kWidth, kHeight}, {}, {300, 200, 64, 48},
      {308, 200, 64, 48}, {0, 0, kWidth, 1}, {0, 0, 1, kHeight}, {200, 100, 200, 200}, {204, 100, 200, 200}}},
    // Made again between updates (found by the compositor fuzzer: the backdrop then destroyed
    // the pixel the compositor held, and the whole-window presenter its buffers).
    {"made_again", {{10, 10, 40, 40}, {20, 10, 100, 100}, {30, 20, 40, 40}, {0, 0, kWidth, kHeight}}, 2},
};

std::string Name(const ::testing::TestParamInfo<std::tuple<Kind, Release, const Sequence*>>& info) {
  const auto [kind, release, sequence] = info.param;
  const char* releases[] = {"at_once", "when_replaced", "never"};
  return std::string(kind == Kind::Box ? "box_" : "whole_") + releases[static_cast<int>(release)] + "_" + sequence->name;
}

// What the stand-in shows of the window: the whole-window buffer, or the backdrop's one colour
// with the subsurface's buffer at its place.
std::vector<std::uint32_t> Shown(const StandinCompositor& compositor) {
  const auto surfaces = compositor.Surfaces();
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xDEAD);
  if (surfaces.empty()) return frame;
  const auto& top = surfaces[0];
  if (top.bufferWidth == kWidth && top.bufferHeight == kHeight && !top.pixels.empty()) return top.pixels;
  if (top.pixels.size() == 1) std::fill(frame.begin(), frame.end(), top.pixels[0]);
  for (const auto& s : surfaces) {
    if (!s.alive || s.parent != 0 || !s.buffer) continue;
    for (int y = 0; y < s.bufferHeight; ++y) {
      for (int x = 0; x < s.bufferWidth; ++x) {
        if (s.x + x < kWidth && s.y + y < kHeight) {
          frame[static_cast<std::size_t>(s.y + y) * kWidth + s.x + x] = s.pixels[static_cast<std::size_t>(y) * s.bufferWidth + x];
        }
      }
    }
  }
  return frame;
}

class BufferPoolTest : public ::testing::TestWithParam<std::tuple<Kind, Release, const Sequence*>> {};

TEST_P(BufferPoolTest, NoHeldOrShownBufferIsFreedReusedOrWrittenAndTheLastUpdateShows) {
  const auto [kind, release, sequence] = GetParam();
  StandinCompositor::Offer offer;
  offer.release = release;
  offer.outputWidth = kWidth;
  offer.outputHeight = kHeight;
  StandinCompositor compositor(offer);
  ASSERT_TRUE(compositor.Ready());
  Client client(compositor);
  ASSERT_TRUE(client.surface && client.globals.shm && client.globals.subcompositor);

  auto backdrop = std::make_unique<wayland::Backdrop>(client.globals, client.surface);
  // What a presenter of the whole surface leaves held when it goes, as the window's cover keeps.
  wayland::HeldBuffers held;
  std::unique_ptr<software::Presenter> presenter;
  const auto make = [&] {
    presenter.reset();
    if (kind == Kind::Box) {
      presenter = std::make_unique<wayland::BoxPresenter>(client.globals, client.surface, *backdrop, kWidth, kHeight,
                                                          kWidth, kHeight, wayland::SurfaceScale::Whole(1));
    } else {
      presenter = std::make_unique<wayland::ShmPresenter>(client.globals.shm, client.surface, kWidth, kHeight, 1, &held);
    }
  };
  make();

  std::vector<std::uint32_t> expected(static_cast<std::size_t>(kWidth) * kHeight, kBackground);
  model::RectPx shownContent{};
  int submitted = 0;
  for (std::size_t step = 0; step < sequence->painted.size(); ++step) {
    SCOPED_TRACE("update " + std::to_string(step));
    const model::RectPx content = sequence->painted[step];
    const std::uint32_t color = 0x102030u * static_cast<std::uint32_t>(step + 1) | 0x010101u;
    if (static_cast<int>(step) == sequence->remadeAt) {
      make();
      // A new presenter paints the window whole.
      shownContent = {0, 0, kWidth, kHeight};
    }
    if (!presenter->BeginUpdate()) {
      // Every buffer held: nothing may be painted until one is released.
      EXPECT_EQ(release, Release::WhenTold);
      continue;
    }
    // As the software window paints: all of the box the presenter keeps anew, else what changed.
    const model::RectPx whole = presenter->AreaToPaintWhole(content, kBackground);
    std::vector<model::RectPx> areas;
    if (!model::IsEmpty(whole)) areas.push_back(whole);
    for (const model::RectPx& r : {shownContent, content}) {
      if (!model::IsEmpty(r) && model::IsEmpty(whole)) areas.push_back(r);
    }
    for (const model::RectPx& a : areas) {
      presenter->Fill(a, kBackground);
      const model::RectPx lit = model::Intersect(a, content);
      if (!model::IsEmpty(lit)) presenter->Fill(lit, color);
    }
    presenter->Submit(areas);
    client.Pump();
    ++submitted;
    shownContent = content;
    std::fill(expected.begin(), expected.end(), kBackground);
    for (int y = content.top; y < content.top + content.height; ++y) {
      std::fill_n(expected.begin() + static_cast<std::size_t>(y) * kWidth + content.left, content.width, color);
    }
    const std::vector<std::uint32_t> shown = Shown(compositor);
    long differences = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differences += shown[i] != expected[i];
    EXPECT_EQ(differences, 0) << "pixels differ from what was painted";
  }
  EXPECT_GT(submitted, 2);
  EXPECT_EQ(compositor.Violations(), std::vector<std::string>{});
  // The surface goes first, as the window's does: then nothing is held.
  wl_surface_destroy(std::exchange(client.surface, nullptr));
  presenter.reset();
  backdrop.reset();
  held = {};
  client.Pump();
}

INSTANTIATE_TEST_SUITE_P(Table, BufferPoolTest,
                         ::testing::Combine(::testing::Values(Kind::Box, Kind::Whole),
                                            ::testing::Values(Release::AtOnce, Release::WhenReplaced, Release::WhenTold),
                                            ::testing::Values(&kSequences[0], &kSequences[1], &kSequences[2])),
                         Name);

}  // namespace
}  // namespace toddle::waylandtest
