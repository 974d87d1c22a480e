// End-to-end: the saver on a desktop of two monitors side by side, the first one primary.
// Every monitor turns black while the saver runs; the animation stays on the primary monitor;
// a click or a key ends it wherever the pointer is, and pointer changes count on every monitor.
// Monitors: 800x600 1024x768
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr wchar_t kMarker[] = L"Setting Window";
constexpr DWORD kStartMs = 15000;
constexpr DWORD kEndMs = 5000;

struct Desktop {
  RECT primary{}, secondary{}, all{};
};

// The two monitors of the layout this program runs on.
Desktop TwoMonitors() {
  const std::vector<RECT> monitors = e2e::MonitorRects();
  REQUIRE_MSG(GetSystemMetrics(SM_CMONITORS) == 2 && monitors.size() == 2,
              e2e::Format("%d monitors: this program runs on a two-monitor layout", GetSystemMetrics(SM_CMONITORS)));
  return {monitors[0], monitors[1], e2e::VirtualScreenRect()};
}

POINT CentreOf(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Starts the saver with the pointer at `pointer` and waits until its window is up and idle.
struct RunningSaver {
  e2e::Process process;
  HWND window = nullptr;
};
RunningSaver StartSaver(POINT pointer) {
  e2e::MovePointer(pointer.x, pointer.y);
  RunningSaver s;
  s.process = e2e::StartScr(L"/s");
  REQUIRE_MSG(s.process.Started(), "could not start toddle.scr");
  s.window = e2e::WaitForWindow(kMarker, s.process.Id(), kStartMs);
  REQUIRE_MSG(s.window, "no visible \"Setting Window\" of the saver within the deadline");
  REQUIRE_MSG(e2e::SyncWith(s.window), "the saver does not answer messages");
  WaitForInputIdle(s.process.Handle(), 1000);
  return s;
}

void CheckEndsAndLeavesNothing(const e2e::Process& p, const char* after) {
  CHECK_MSG(p.WaitEnded(kEndMs), e2e::Format("the saver still runs %u ms after %s", kEndMs, after));
  CHECK_MSG(p.ExitCode() == 0, e2e::Format("exit code %lu after %s", p.ExitCode(), after));
  CHECK_MSG(e2e::TopLevelWindows(p.Id()).empty(), std::string("a window of the saver is left after ") + after);
}

int NonBlack(const std::vector<std::uint32_t>& pixels) {
  int n = 0;
  for (std::uint32_t p : pixels) n += p != 0;
  return n;
}

}  // namespace

E2E_CASE(EveryMonitorTurnsBlackAndTheSpriteStaysOnThePrimary) {
  const Desktop d = TwoMonitors();
  e2e::Backdrop desktop(RGB(255, 255, 255), d.all);  // a white stand-in desktop on both
  RunningSaver s = StartSaver({d.primary.left + 1, d.primary.top + 1});

  RECT r{};
  GetWindowRect(s.window, &r);
  CHECK_MSG(EqualRect(&r, &d.all), "the saver's window " + e2e::Describe(r) + " is not every monitor " + e2e::Describe(d.all));
  // One window does it all: the single-instance marker is the saver's only window.
  CHECK_MSG(e2e::TopLevelWindows(s.process.Id(), nullptr, true).size() == 1, "the saver shows more than one window");
  CHECK_MSG(e2e::TopLevelWindows(0, kMarker, false).size() == 1, "more than one window is titled \"Setting Window\"");

  // Every monitor black at its corners and edges (the intro and the sprite keep to the middle
  // of the primary one).
  for (const RECT& m : {d.primary, d.secondary}) {
    const POINT samples[] = {{m.left + 2, m.top + 2},       {m.right - 3, m.top + 2},
                             {m.left + 2, m.bottom - 3},    {m.right - 3, m.bottom - 3},
                             {(m.left + m.right) / 2, m.bottom - 3}};
    for (const POINT& p : samples) {
      COLORREF c = 0;
      const bool black = e2e::WaitUntil([&] { return (c = e2e::ScreenPixel(p.x, p.y)) == RGB(0, 0, 0); }, 3000);
      CHECK_MSG(black, e2e::Format("pixel %ld,%ld is %s, not black", p.x, p.y, e2e::DescribeColor(c).c_str()));
    }
  }

  // Through the intro and a few seconds of walking: the secondary monitor stays all black,
  // while the primary one shows the title and then the sprite.
  int secondaryLit = 0, primaryLitLooks = 0, looks = 0;
  const ULONGLONG end = GetTickCount64() + 6000;
  while (GetTickCount64() < end) {
    secondaryLit = std::max(secondaryLit, NonBlack(e2e::ScreenPixels(d.secondary)));
    primaryLitLooks += NonBlack(e2e::ScreenPixels(d.primary)) > 100;
    if (++looks == 4) e2e::SaveScreenshotOf(L"monitors_intro.bmp", d.all);
    e2e::WaitUntil([] { return false; }, 250);
  }
  e2e::SaveScreenshotOf(L"monitors_walking.bmp", d.all);
  CHECK_MSG(secondaryLit == 0, e2e::Format("up to %d lit pixels on the secondary monitor", secondaryLit));
  CHECK_MSG(primaryLitLooks > looks / 2, e2e::Format("the primary monitor showed the animation in only %d of %d looks",
                                                    primaryLitLooks, looks));
  CHECK(s.process.Running());
  e2e::PressKey(VK_SPACE);
  CheckEndsAndLeavesNothing(s.process, "a key");
}

// A click on the secondary monitor, and a key with the pointer there, each end the saver.
E2E_CASE(ClickOrKeyOnTheSecondaryMonitorEndsTheSaver) {
  const Desktop d = TwoMonitors();
  {
    RunningSaver s = StartSaver(CentreOf(d.secondary));
    e2e::ClickHere();
    CheckEndsAndLeavesNothing(s.process, "a click on the secondary monitor");
  }
  {
    RunningSaver s = StartSaver(CentreOf(d.secondary));
    e2e::PressKey(VK_SHIFT);
    CheckEndsAndLeavesNothing(s.process, "a key with the pointer on the secondary monitor");
  }
}

// Pointer changes count the same on every monitor: two (one on each) leave the saver running,
// a third ends it. The window's first mouse-move, where the pointer stands at the start, counts
// as a change only if it is not 0,0, so the pointer starts at the primary's corner.
E2E_CASE(PointerChangesCountOnEveryMonitor) {
  const Desktop d = TwoMonitors();
  std::string problem;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    RunningSaver s = StartSaver({d.primary.left, d.primary.top});
    const POINT moves[] = {CentreOf(d.secondary), {d.primary.left + 100, d.primary.top + 100},
                           {d.secondary.left + 50, d.secondary.top + 60}};
    problem.clear();
    for (int i = 0; i < 2 && problem.empty(); ++i) {
      e2e::MovePointer(moves[i].x, moves[i].y);
      if (!e2e::SyncWith(s.window)) problem = e2e::Format("the saver is gone after movement %d", i + 1);
      WaitForInputIdle(s.process.Handle(), 1000);
    }
    if (problem.empty() && s.process.WaitEnded(500)) problem = "the saver ended after two movements";
    if (problem.empty()) {
      e2e::MovePointer(moves[2].x, moves[2].y);
      if (!s.process.WaitEnded(kEndMs)) problem = "the saver still runs after the third movement";
    }
    if (problem.empty()) {
      CheckEndsAndLeavesNothing(s.process, "the third movement");
      break;
    }
    // A warp can reach a just-mapped window as one more change (see saver_e2e); try again.
    std::printf("  try %d: %s\n", attempt, problem.c_str());
  }
  CHECK_MSG(problem.empty(), problem);
}

E2E_CASE(SecondStartEndsAtOnceBesideARunningSaver) {
  const Desktop d = TwoMonitors();
  RunningSaver first = StartSaver({d.primary.left, d.primary.top});
  e2e::Process second = e2e::StartScr(L"/s");
  REQUIRE(second.Started());
  const e2e::QuietEnd end = e2e::WatchForQuietEnd(second, kEndMs);
  CHECK_MSG(end.ended, "the second saver still runs");
  CHECK_MSG(!end.showedAWindow, "the second saver showed a window");
  CHECK_MSG(first.process.Running(), "the first saver ended too");
  e2e::PressKey(VK_SPACE);
  CheckEndsAndLeavesNothing(first.process, "a key");
}

// A display change while the saver runs: it covers every monitor again.
E2E_CASE(DisplayChangeLeavesEveryMonitorCovered) {
  const Desktop d = TwoMonitors();
  RunningSaver s = StartSaver({d.primary.left, d.primary.top});
  // As if the desktop had been smaller: the window shrunk to the primary monitor, then the
  // system's notice of a display change.
  SetWindowPos(s.window, nullptr, d.primary.left, d.primary.top, d.primary.right - d.primary.left,
               d.primary.bottom - d.primary.top, SWP_NOZORDER | SWP_NOACTIVATE);
  e2e::SyncWith(s.window);
  SendMessageTimeoutW(s.window, WM_DISPLAYCHANGE, 32, MAKELPARAM(d.all.right - d.all.left, d.all.bottom - d.all.top),
                      SMTO_NORMAL, 3000, nullptr);
  RECT r{};
  const bool covered = e2e::WaitUntil([&] { GetWindowRect(s.window, &r); return EqualRect(&r, &d.all) != FALSE; }, 3000);
  CHECK_MSG(covered, "after the display change the window is " + e2e::Describe(r) + ", not " + e2e::Describe(d.all));
  const POINT corner{d.secondary.right - 3, d.secondary.bottom - 3};
  COLORREF c = 0;
  CHECK_MSG(e2e::WaitUntil([&] { return (c = e2e::ScreenPixel(corner.x, corner.y)) == RGB(0, 0, 0); }, 3000),
            "the secondary monitor's corner is " + e2e::DescribeColor(c));
  e2e::PressKey(VK_SPACE);
  CheckEndsAndLeavesNothing(s.process, "a key");
}

E2E_MAIN()
