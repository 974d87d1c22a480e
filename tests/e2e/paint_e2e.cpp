// The saver's window hosted in this process and driven tick by tick with scripted draws, through
// the intro, walking, turns at the edges, the approach, the wave and the retreat. After every
// tick the window must show exactly what a full repaint of the same state draws: a part of
// the screen the paint forgot to renew would keep stale pixels.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "model/random.h"
#include "in_process.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace {

using Act = toddle::program::Sc2::Act;

// The client area's pixels, 32 bits each, top row first.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

template <typename Draw>
Frame Capture(int width, int height, Draw draw) {
  Frame f;
  f.pixels = e2e::DrawnPixels(width, height, draw);
  if (!f.pixels.empty()) f.width = width, f.height = height;
  return f;
}

// What the window shows now.
Frame Shown(HWND hwnd, int width, int height) {
  return Capture(width, height, [&](HDC dc) {
    const e2e::WindowDc window(hwnd);
    BitBlt(dc, 0, 0, width, height, window.Get(), 0, 0, SRCCOPY);
  });
}

// What a full repaint of the current state draws.
Frame Repainted(HWND hwnd, int width, int height) {
  return Capture(width, height, [&](HDC dc) {
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  });
}

// Differing pixels, and where the first one is.
std::string Compare(const Frame& shown, const Frame& full, int& differing) {
  differing = 0;
  if (shown.pixels.size() != full.pixels.size() || full.pixels.empty()) {
    differing = 1;
    return "the window's pixels could not be read";
  }
  std::string first;
  for (int y = 0; y < full.height; ++y) {
    for (int x = 0; x < full.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(full.width) + static_cast<std::size_t>(x);
      if (shown.pixels[i] == full.pixels[i]) continue;
      if (differing++ == 0) first = e2e::Format("at %d,%d the window shows %06X, a repaint %06X", x, y, shown.pixels[i], full.pixels[i]);
    }
  }
  return first;
}

}  // namespace

E2E_CASE(EveryTickLeavesNoStalePixel) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  // A walk down and left, two approach draws (the first only draws again), then walks.
  std::vector<float> draws = {0.1f, 0.9f, 0.9f, 0.7f};
  draws.resize(400, 0.3f);
  host.platform.UseRandom(std::make_unique<toddle::model::SequenceRandom>(draws));

  toddle::program::Program program;
  program.module1.SaverMode = u"S";
  toddle::program::Sc2& sc2 = program.sc2();
  sc2.Show();
  const HWND hwnd = e2e::WindowOf(sc2);
  REQUIRE(IsWindow(hwnd));
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right, height = client.bottom;
  REQUIRE(width > 0 && height > 0);
  UpdateWindow(hwnd);

  std::set<Act> seen;
  int turns = 0, checked = 0, stale = 0, ticksAfterRetreat = 0;
  for (int tick = 1; tick <= 300 && ticksAfterRetreat < 12; ++tick) {
    // The test is the clock: Timer1's own ticks are dropped, and each tick is raised here.
    MSG msg;
    while (PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    const Act before = sc2.CurrentAct();
    sc2.RaiseTimer(toddle::program::Sc2::kTimer1);
    // Soon after the intro, bring the walk near the bottom edge (a change made outside any
    // event): a turn comes after a few ticks.
    if (tick == 17) sc2.Sprite().SetTop(static_cast<float>(height * 15 - 2000 - 100));
    e2e::Pump();
    UpdateWindow(hwnd);
    const Act after = sc2.CurrentAct();
    seen.insert(after);
    const bool walking = before >= Act::WalkLeftDown && before <= Act::WalkRightUp;
    if (walking && after != before) ++turns;
    if (seen.count(Act::Retreat) && after != Act::Retreat) ++ticksAfterRetreat;

    int differing = 0;
    const std::string where = Compare(Shown(hwnd, width, height), Repainted(hwnd, width, height), differing);
    ++checked;
    if (differing) {
      if (++stale <= 3) {
        e2e::Fail(__FILE__, __LINE__, e2e::Format("tick %d (action %d): %d stale pixels; %s", tick,
                                                  static_cast<int>(after), differing, where.c_str()));
        e2e::SaveScreenshot(L"paint_stale_" + std::to_wstring(tick) + L".bmp");
      }
    }
  }
  CHECK_MSG(stale == 0, e2e::Format("%d of %d ticks left stale pixels", stale, checked));
  // The run went through every kind of step.
  for (const Act act : {Act::Intro, Act::WalkLeftDown, Act::Approach, Act::Wave, Act::Retreat}) {
    CHECK_MSG(seen.count(act), e2e::Format("the run never reached action %d", static_cast<int>(act)));
  }
  CHECK_MSG(turns >= 1, "no walk turned at an edge");
  CHECK_MSG(ticksAfterRetreat >= 12, "the run ended before walking on after the retreat");
  sc2.Unload();
}

E2E_MAIN()
