// bench_probe.exe: the Windows side of `make bench`. It plays the screen-saver host for a
// saver (toddle.scr or the blank floor) and times, with QueryPerformanceCounter, what only a
// Windows program can see. One measurement per run; it prints "name value" lines on stdout
// and returns non-zero (with the reason on stderr) when the saver misbehaves.
//
//   bench_probe park                 moves the pointer to 0,0 (a saver counts moves from there)
//   bench_probe first-frame SCR      ms from CreateProcess(SCR /s) to its first painted frame:
//                                    a white topmost cover is put up first, and the frame
//                                    counts as painted when pixels near all four corners
//                                    (never under the title, the credit or the sprite) are black
//   bench_probe preview SCR          ms from CreateProcess(SCR /p <pane>) until a visible
//                                    child window of that process sits in the probe's pane
//                                    (Wine draws no child window of another process, so this
//                                    is the window being shown, not its pixels); then ms from
//                                    destroying the pane until the process has ended
//   bench_probe exit TITLE           for a running saver whose window has this title, started
//                                    with the pointer at 0,0: pointer moves until it ends, and
//                                    ms from the move that ended it (normally the third) until
//                                    the process handle is signalled
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kStartDeadlineMs = 30000;
constexpr DWORD kEndDeadlineMs = 10000;  // for the preview to end after its pane

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_probe: %s\n", what);
  return 1;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Handles this thread's messages for about `ms` (at least one round).
void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  do {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  } while (GetTickCount64() < end);
}

struct Child {
  PROCESS_INFORMATION pi{};
  bool started = false;
  ~Child() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 99);  // only the process this probe started
      WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  bool Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
};

bool Start(Child& child, const std::wstring& scr, const std::wstring& arguments) {
  std::wstring line = L"\"" + scr + L"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  child.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &child.pi);
  return child.started;
}

// Waits, handling this thread's messages, until the process ends; true if it did in time.
bool WaitEnded(HANDLE process, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 10, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    Pump();
    if (GetTickCount64() >= end) return false;
  }
}

// Two rounds of a sent message: input queued for the window before the first is handled
// before the second returns.
bool SyncWith(HWND hwnd) {
  DWORD_PTR result = 0;
  for (int i = 0; i < 2; ++i) {
    if (!SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) return false;
  }
  return true;
}

struct FoundWindow {
  DWORD pid;
  const wchar_t* title;
  HWND hwnd;
};

// The first visible top-level window of process `pid` (any process when 0) with `title`
// (any title when null).
HWND FindTopLevel(DWORD pid, const wchar_t* title) {
  FoundWindow q{pid, title, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto& q = *reinterpret_cast<FoundWindow*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if ((q.pid && owner != q.pid) || !IsWindowVisible(hwnd)) return TRUE;
        if (q.title) {
          wchar_t text[256] = {};
          GetWindowTextW(hwnd, text, 256);
          if (std::wcscmp(text, q.title) != 0) return TRUE;
        }
        q.hwnd = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&q));
  return q.hwnd;
}

// Ends a saver that counts pointer movements from 0,0 (it ends on the third change) by moving
// the pointer, the way a person does. Returns the ms from the movement that ended it to its
// process handle being signalled, and how many movements were made; -1 if it did not end.
// Normally the third ends it; should two movements reach it as one (two moves still queued
// together are merged), the next one does, and that is the one timed.
struct Ending {
  double ms = -1;
  int moves = 0;
};

Ending EndByMoving(HWND saver, HANDLE process) {
  const POINT moves[] = {{100, 100}, {200, 150}, {300, 200}, {400, 250}, {500, 300}, {600, 350}};
  Ending e;
  for (const POINT& p : moves) {
    ++e.moves;
    const double t = NowMs();
    SetCursorPos(p.x, p.y);
    if (e.moves < 3) {
      // Give the saver time to take each move before the next.
      Sleep(150);
      SyncWith(saver);
      continue;
    }
    if (WaitEnded(process, 2000)) {
      e.ms = NowMs() - t;
      return e;
    }
  }
  return e;
}

HWND MakeWindow(const wchar_t* cls, COLORREF colour, DWORD exStyle, DWORD style, int x, int y, int w, int h,
                HWND parent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = CreateSolidBrush(colour);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(exStyle, cls, cls, style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  return hwnd;
}

int FirstFrame(const std::wstring& scr) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const POINT samples[] = {{8, 8}, {w - 9, 8}, {8, h - 9}, {w - 9, h - 9}};
  HDC screen = GetDC(nullptr);
  auto all = [&](COLORREF colour) {
    for (const POINT& p : samples) {
      if (GetPixel(screen, p.x, p.y) != colour) return false;
    }
    return true;
  };
  SetCursorPos(0, 0);
  HWND cover = MakeWindow(L"BenchWhiteCover", RGB(255, 255, 255), WS_EX_TOPMOST | WS_EX_NOACTIVATE, WS_POPUP, 0, 0,
                          w, h, nullptr);
  const ULONGLONG coverDeadline = GetTickCount64() + 10000;
  while (!all(RGB(255, 255, 255))) {
    if (GetTickCount64() > coverDeadline) return Fail("the white cover does not show");
    PumpFor(5);
  }

  Child saver;
  const double t0 = NowMs();
  if (!Start(saver, scr, L"/s")) return Fail("cannot start the saver");
  double t1 = 0;
  for (;;) {
    Pump();
    if (all(RGB(0, 0, 0))) {
      t1 = NowMs();
      break;
    }
    if (!saver.Running()) return Fail("the saver ended before painting");
    if (NowMs() - t0 > kStartDeadlineMs) return Fail("no black frame within the deadline");
    Sleep(1);
  }
  std::printf("first_frame_ms %.1f\n", t1 - t0);
  std::fflush(stdout);

  // End it as a user would, and check that it goes.
  HWND window = FindTopLevel(saver.pi.dwProcessId, nullptr);
  if (!window) return Fail("the saver has no visible window");
  const Ending ending = EndByMoving(window, saver.pi.hProcess);
  DestroyWindow(cover);
  ReleaseDC(nullptr, screen);
  return ending.ms >= 0 ? 0 : Fail("the saver did not end on six pointer movements");
}

int Preview(const std::wstring& scr) {
  // A settings page with its little monitor: the pane is a child of a visible window.
  HWND page = MakeWindow(L"BenchSettingsPage", RGB(192, 192, 192), WS_EX_NOACTIVATE, WS_POPUP | WS_VISIBLE, 100, 100,
                         320, 240, nullptr);
  HWND pane = MakeWindow(L"BenchPreviewPane", RGB(0, 128, 128), 0, WS_CHILD | WS_VISIBLE, 84, 64, 152, 112, page);
  PumpFor(50);

  Child saver;
  const std::wstring arguments = L"/p " + std::to_wstring(reinterpret_cast<INT_PTR>(pane));
  const double t0 = NowMs();
  if (!Start(saver, scr, arguments)) return Fail("cannot start the preview");
  double t1 = 0;
  for (;;) {
    Pump();
    HWND child = FindWindowExW(pane, nullptr, nullptr, nullptr);
    DWORD owner = 0;
    if (child) GetWindowThreadProcessId(child, &owner);
    if (child && owner == saver.pi.dwProcessId && IsWindowVisible(child)) {
      t1 = NowMs();
      break;
    }
    if (!saver.Running()) return Fail("the preview ended before showing a window in the pane");
    if (NowMs() - t0 > kStartDeadlineMs) return Fail("no window in the pane within the deadline");
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  std::printf("preview_shown_ms %.1f\n", t1 - t0);
  std::fflush(stdout);

  PumpFor(300);  // let it settle, as a person would look at it
  const double t2 = NowMs();
  DestroyWindow(pane);
  const bool ended = WaitEnded(saver.pi.hProcess, kEndDeadlineMs);
  const double t3 = NowMs();
  DestroyWindow(page);
  if (!ended) return Fail("the preview did not end when its pane was destroyed");
  std::printf("preview_close_ms %.1f\n", t3 - t2);
  return 0;
}

int Exit(const wchar_t* title) {
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kStartDeadlineMs;
  while (!(window = FindTopLevel(0, title))) {
    if (GetTickCount64() > deadline) return Fail("no saver window with that title");
    Sleep(20);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return Fail("cannot open the saver's process");
  if (!SyncWith(window)) return Fail("the saver does not answer");
  const Ending ending = EndByMoving(window, process);
  CloseHandle(process);
  if (ending.ms < 0) return Fail("the saver did not end on six pointer movements");
  std::printf("exit_ms %.1f\nexit_moves %d\n", ending.ms, ending.moves);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"park" && argc == 2) {
    SetCursorPos(0, 0);
    return 0;
  }
  if (mode == L"first-frame" && argc == 3) return FirstFrame(argv[2]);
  if (mode == L"preview" && argc == 3) return Preview(argv[2]);
  if (mode == L"exit" && argc == 3) return Exit(argv[2]);
  std::fprintf(stderr, "usage: bench_probe park | first-frame SCR | preview SCR | exit TITLE\n");
  return 2;
}
