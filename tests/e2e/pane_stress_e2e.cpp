// End-to-end: the preview under stress. Fifty times in a row the test makes a preview pane,
// starts "toddle.scr /p <pane>" and destroys the pane at a random moment: before the
// preview window has appeared in it, just after, or a little later. Every process must end
// quietly soon after its pane is gone, and at the end no process of the program may be left.
// The random moments come from a seed that is printed, so a failing run can be replayed
// (set TODDLE_STRESS_SEED to it).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <random>
#include <string>

#include "e2e.h"

namespace {

constexpr int kCycles = 50;
constexpr DWORD kStartMs = 15000;  // a cold Wine start can be slow
constexpr DWORD kEndMs = 5000;

// When the pane is destroyed, relative to the preview window appearing in it.
enum Moment { kBeforeTheWindow, kJustAfter, kLater, kMomentCount };
const char* const kMomentNames[kMomentCount] = {"before the preview window", "just after it appeared", "later"};

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// How many processes run the program's file (by its file name, as the system lists them).
int CountProgramProcesses() {
  const std::wstring path = e2e::ScrPath();
  const std::wstring name = Lower(path.substr(path.find_last_of(L"\\/") + 1));
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (Lower(entry.szExeFile) == name) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// A child window of process `pid` in the pane, or null.
HWND PreviewWindowIn(HWND pane, DWORD pid) {
  for (HWND child = FindWindowExW(pane, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(pane, child, nullptr, nullptr)) {
    if (e2e::ProcessOf(child) == pid) return child;
  }
  return nullptr;
}

// The host's settings page: a top-level window that holds each cycle's pane.
class Page {
 public:
  Page() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"E2eStressPage";
    RegisterClassW(&wc);
    page_ = CreateWindowExW(WS_EX_NOACTIVATE, L"E2eStressPage", L"e2e stress page", WS_POPUP | WS_VISIBLE, 100, 100,
                            320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    e2e::Pump();
  }
  ~Page() {
    DestroyWindow(page_);
    e2e::Pump();
    UnregisterClassW(L"E2eStressPage", GetModuleHandleW(nullptr));
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  HWND NewPane() const {
    return CreateWindowExW(0, L"E2eStressPage", L"", WS_CHILD | WS_VISIBLE, 84, 64, 152, 112, page_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }

 private:
  HWND page_ = nullptr;
};

unsigned Seed() {
  if (const char* given = std::getenv("TODDLE_STRESS_SEED")) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return static_cast<unsigned>(GetTickCount64() ^ GetCurrentProcessId());
}

}  // namespace

E2E_CASE(FiftyPreviewsEndWhenTheirPaneIsDestroyedAtARandomMoment) {
  const unsigned seed = Seed();
  std::printf("  seed %u\n", seed);
  std::mt19937 random(seed);
  const int already = CountProgramProcesses();
  REQUIRE_MSG(already >= 0, "cannot list the processes");
  CHECK_MSG(already == 0, e2e::Format("%d processes of the program run before the test", already));

  Page page;
  int destroyed[kMomentCount] = {};
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    // The moments take turns; how long after start or after the window appeared is random.
    const Moment planned = static_cast<Moment>(cycle % kMomentCount);
    HWND pane = page.NewPane();
    REQUIRE(pane);
    const std::wstring handle = std::to_wstring(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pane)));
    e2e::Process preview = e2e::StartScr(L"/p " + handle);
    REQUIRE_MSG(preview.Started(), "could not start toddle.scr");
    const DWORD pid = preview.Id();

    bool appeared = false;
    auto windowIsThere = [&] { return appeared = PreviewWindowIn(pane, pid) != nullptr; };
    if (planned == kBeforeTheWindow) {
      // Up to 60 ms after the start, unless the window is quicker.
      e2e::WaitUntil(windowIsThere, std::uniform_int_distribution<DWORD>(0, 60)(random), 1);
    } else {
      const bool shown = e2e::WaitUntil(windowIsThere, kStartMs, 1);
      REQUIRE_MSG(shown, e2e::Format("cycle %d: no preview window in the pane within %u ms", cycle, kStartMs));
      if (planned == kLater) e2e::WaitUntil([] { return false; }, std::uniform_int_distribution<DWORD>(50, 400)(random));
    }
    const Moment moment = !appeared ? kBeforeTheWindow : planned == kLater ? kLater : kJustAfter;
    ++destroyed[moment];

    DestroyWindow(pane);
    const bool ended = preview.WaitEnded(kEndMs);
    CHECK_MSG(ended, e2e::Format("cycle %d: still running %u ms after its pane was destroyed %s", cycle, kEndMs,
                                 kMomentNames[moment]));
    CHECK_MSG(!ended || preview.ExitCode() == 0, e2e::Format("cycle %d: exit code %lu after its pane was destroyed %s",
                                                             cycle, preview.ExitCode(), kMomentNames[moment]));
  }
  std::printf("  panes destroyed: %d %s, %d %s, %d %s\n", destroyed[0], kMomentNames[0], destroyed[1],
              kMomentNames[1], destroyed[2], kMomentNames[2]);
  for (int m = 0; m < kMomentCount; ++m) {
    CHECK_MSG(destroyed[m] > 0, std::string("no pane was destroyed ") + kMomentNames[m] + ": the stress missed it");
  }

  int left = 0;
  e2e::WaitUntil([&] { return (left = CountProgramProcesses()) == 0; }, kEndMs);
  CHECK_MSG(left == 0, e2e::Format("%d processes of the program are left", left));
}

E2E_MAIN()
