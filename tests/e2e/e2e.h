// A tiny harness for the end-to-end programs: Windows programs that play the screen-saver host
// for toddle.scr under Wine (or on Windows). Cases register with E2E_CASE; CHECK records a
// failure and goes on, REQUIRE records it and ends the case. The runner prints each case's
// name and result and, last, one line "N passed, N failed"; it returns non-zero on a failure.
//
//   E2E_CASE(SaverShowsItsWindow) {
//     e2e::Process saver = e2e::StartScr(L"/s");
//     HWND w = e2e::WaitForWindow(L"Setting Window", saver.Id(), 10000);
//     REQUIRE_MSG(w, "no saver window");
//     ...
//   }                      // the saver is ended here if it still runs, also after a failure
//   E2E_MAIN()
//
// Arguments: argv[1] is toddle.scr's path (a Windows path); an optional argv[2] runs only the
// case of that name, or, when no case has that name, the cases whose name contains it (ctest
// runs each case on its own this way). A filter that matches nothing fails. Every wait is a poll against a deadline; waits pump this
// thread's messages, so windows the test itself shows keep painting.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backends/win32/handles.h"

namespace e2e {

using toddle::win32::Bitmap;
using toddle::win32::Brush;
using toddle::win32::KernelHandle;
using toddle::win32::Library;
using toddle::win32::MemoryDc;
using toddle::win32::SelectedObject;
using toddle::win32::WindowDc;

// --- Registry, checks and the runner --------------------------------------------------------

struct Case {
  const char* name;
  void (*run)();
};

inline std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

struct Registrar {
  Registrar(const char* name, void (*run)()) { Cases().push_back({name, run}); }
};

// Thrown by REQUIRE to end the current case; the runner catches it.
struct CaseAbort {};

inline int& CaseFailures() {
  static int failures = 0;
  return failures;
}

inline std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

inline std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

inline void Fail(const char* file, int line, const std::string& what) {
  ++CaseFailures();
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  std::printf("  %s:%d: %s\n", base, line, what.c_str());
  std::fflush(stdout);
}

#define E2E_CASE(name)                                                 \
  static void name();                                                  \
  static const ::e2e::Registrar name##_registrar(#name, &name);        \
  static void name()

#define CHECK(cond) CHECK_MSG(cond, "")
#define CHECK_MSG(cond, msg)                                                                   \
  do {                                                                                         \
    if (!(cond)) ::e2e::Fail(__FILE__, __LINE__, std::string("CHECK(" #cond ") ") + (msg));   \
  } while (0)
#define REQUIRE(cond) REQUIRE_MSG(cond, "")
#define REQUIRE_MSG(cond, msg)                                                                 \
  do {                                                                                         \
    if (!(cond)) {                                                                             \
      ::e2e::Fail(__FILE__, __LINE__, std::string("REQUIRE(" #cond ") ") + (msg));             \
      throw ::e2e::CaseAbort{};                                                                \
    }                                                                                          \
  } while (0)

inline std::wstring& ScrPathSlot() {
  static std::wstring path;
  return path;
}
// toddle.scr's path, as given on the command line.
inline const std::wstring& ScrPath() { return ScrPathSlot(); }

inline int RunAll(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: <test>.exe <path of toddle.scr> [case name filter]\n");
    return 2;
  }
  ScrPathSlot() = argv[1];
  const std::string filter = argc > 2 ? Narrow(argv[2]) : std::string();
  // A filter that names a case runs that case alone; otherwise every case containing it.
  bool exact = false;
  for (const Case& c : Cases()) exact = exact || filter == c.name;
  int passed = 0, failed = 0;
  for (const Case& c : Cases()) {
    if (exact ? filter != c.name : std::string(c.name).find(filter) == std::string::npos) continue;
    std::printf("%s\n", c.name);
    std::fflush(stdout);
    CaseFailures() = 0;
    try {
      c.run();
    } catch (const CaseAbort&) {
    } catch (const std::exception& e) {
      Fail(c.name, 0, std::string("exception: ") + e.what());
    }
    if (CaseFailures() == 0) {
      ++passed;
      std::printf("  ok\n");
    } else {
      ++failed;
      std::printf("  FAILED\n");
    }
    std::fflush(stdout);
  }
  if (passed + failed == 0) {
    std::printf("no case matches \"%s\"\n", filter.c_str());
    return 2;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

#define E2E_MAIN() \
  int wmain(int argc, wchar_t** argv) { return ::e2e::RunAll(argc, argv); }

// --- Waiting --------------------------------------------------------------------------------

// Handles this thread's pending messages (so its own windows paint and answer).
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Polls `done` every `stepMs` until it holds or `timeoutMs` has passed; true if it held.
inline bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 20) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    Pump();
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, stepMs, QS_ALLINPUT);
  }
}

// Lets a window's thread handle everything queued for it before now: two round trips of a
// sent message, since input queued before the first is handled before the second returns.
inline bool SyncWith(HWND hwnd, DWORD timeoutMs = 3000) {
  DWORD_PTR result = 0;
  for (int i = 0; i < 2; ++i) {
    if (!SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result)) return false;
  }
  return true;
}

// --- Processes ------------------------------------------------------------------------------

// A process the test started. Ended (by its own handle) when the object goes, if it still runs.
class Process {
 public:
  Process() = default;
  explicit Process(const PROCESS_INFORMATION& pi) : process_(pi.hProcess), id_(pi.dwProcessId) {
    CloseHandle(pi.hThread);
  }
  ~Process() { Kill(); }
  Process(Process&& o) noexcept : process_(std::move(o.process_)), id_(std::exchange(o.id_, 0)) {}
  Process& operator=(Process&& o) noexcept {
    if (this != &o) {
      Kill();
      process_ = std::move(o.process_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return static_cast<bool>(process_); }
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.Get(); }
  bool Running() const { return process_ && WaitForSingleObject(Handle(), 0) == WAIT_TIMEOUT; }
  // Waits (pumping this thread's messages) until the process ends; true if it did in time.
  bool WaitEnded(DWORD timeoutMs) const {
    return process_ && WaitUntil([&] { return WaitForSingleObject(Handle(), 0) == WAIT_OBJECT_0; }, timeoutMs);
  }
  // The exit code, or STILL_ACTIVE (259) while it runs.
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(Handle(), &code);
    return code;
  }
  void Kill() {
    if (Running()) {
      TerminateProcess(Handle(), 99);
      WaitForSingleObject(Handle(), 5000);
    }
  }

 private:
  KernelHandle process_;
  DWORD id_ = 0;
};

// Starts a program with the given full command line (program path included).
inline Process Start(const std::wstring& commandLine) {
  std::wstring line = commandLine;  // CreateProcessW may write into it
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  return Process(pi);
}

// Starts toddle.scr as the screen-saver host does: its quoted path, a blank, the arguments.
inline Process StartScr(const std::wstring& arguments) {
  std::wstring line = L"\"" + ScrPath() + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  return Start(line);
}

// toddle.scr loaded as a data file for its resources. A test that shows one of the program's
// forms in its own process gives this module to the backend, which then takes the pictures
// from it: Win32Platform platform(GetModuleHandleW(nullptr), scr.Module()).
class ScrResources {
 public:
  ScrResources()
      : module_(LoadLibraryExW(ScrPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  HMODULE Module() const { return module_.Get(); }

 private:
  Library module_;
};

// --- Windows --------------------------------------------------------------------------------

inline std::wstring TitleOf(HWND hwnd) {
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return buffer;
}

inline DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// Top-level windows, optionally only those of one process (pid 0: any), with a title (null:
// any), and only visible ones.
inline std::vector<HWND> TopLevelWindows(DWORD pid = 0, const wchar_t* title = nullptr, bool visibleOnly = false) {
  struct Query {
    DWORD pid;
    const wchar_t* title;
    bool visibleOnly;
    std::vector<HWND> found;
  } q{pid, title, visibleOnly, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto& q = *reinterpret_cast<Query*>(lp);
        if (q.pid && ProcessOf(hwnd) != q.pid) return TRUE;
        if (q.visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
        if (q.title && TitleOf(hwnd) != q.title) return TRUE;
        q.found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&q));
  return q.found;
}

// How a start that should end by itself went: whether it ended within the time, whether it
// showed a visible top-level window meanwhile (or `alsoShowed` saw something), its exit code.
struct QuietEnd {
  bool ended = false;
  bool showedAWindow = false;
  DWORD exitCode = 0;
};
inline QuietEnd WatchForQuietEnd(Process& p, DWORD timeoutMs, const std::function<bool()>& alsoShowed = {}) {
  QuietEnd result;
  result.ended = WaitUntil(
      [&] {
        if (!TopLevelWindows(p.Id(), nullptr, true).empty() || (alsoShowed && alsoShowed())) {
          result.showedAWindow = true;
        }
        return !p.Running();
      },
      timeoutMs);
  result.exitCode = p.ExitCode();
  return result;
}

// Polls for a visible top-level window with this title (of process `pid`, or any when 0).
inline HWND WaitForWindow(const wchar_t* title, DWORD pid, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const auto windows = TopLevelWindows(pid, title, true);
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

inline RECT ScreenRect() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Every monitor together: the virtual screen.
inline RECT VirtualScreenRect() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The monitors' rectangles, the primary first.
inline std::vector<RECT> MonitorRects() {
  std::vector<RECT> rects;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM lp) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
          auto& list = *reinterpret_cast<std::vector<RECT>*>(lp);
          if (info.dwFlags & MONITORINFOF_PRIMARY) {
            list.insert(list.begin(), info.rcMonitor);
          } else {
            list.push_back(info.rcMonitor);
          }
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&rects));
  return rects;
}

inline std::string Describe(const RECT& r) {
  return Format("(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
}

// --- Input ----------------------------------------------------------------------------------

// Moves the pointer (the window under it sees a mouse move).
inline void MovePointer(int x, int y) { SetCursorPos(x, y); }

// Presses and releases a mouse button where the pointer is, without moving it.
inline void ClickHere(DWORD downFlag = MOUSEEVENTF_LEFTDOWN, DWORD upFlag = MOUSEEVENTF_LEFTUP) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = downFlag;
  in[1].mi.dwFlags = upFlag;
  SendInput(2, in, sizeof(INPUT));
}

// Presses and releases a key (a virtual-key code) on the foreground window.
inline void PressKey(WORD vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// --- Pixels and screenshots -----------------------------------------------------------------

inline COLORREF ScreenPixel(int x, int y) {
  const WindowDc screen(nullptr);
  return GetPixel(screen.Get(), x, y);
}

inline std::string DescribeColor(COLORREF c) {
  return Format("RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
}

// The folder beside this test program where screenshots go ("screenshots\").
inline std::wstring OutputDir() {
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
  std::wstring dir(buffer, n);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  dir += L"screenshots\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// Saves a rectangle of the screen as a 24-bit BMP file named `name` in OutputDir(). Returns
// the path, empty on failure.
inline std::wstring SaveScreenshotOf(const std::wstring& name, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {};
  const WindowDc screen(nullptr);
  const MemoryDc mem(CreateCompatibleDC(screen.Get()));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;  // bottom-up, as BMP files store it
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const Bitmap dib(CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::wstring path;
  if (dib) {
    {
      const SelectedObject select(mem.Get(), dib.Get());
      BitBlt(mem.Get(), 0, 0, w, h, screen.Get(), r.left, r.top, SRCCOPY);
    }
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    bi.bmiHeader.biSizeImage = size;
    path = OutputDir() + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, &fh, sizeof fh, &written, nullptr) ||
        !WriteFile(file, &bi.bmiHeader, sizeof bi.bmiHeader, &written, nullptr) ||
        !WriteFile(file, bits, size, &written, nullptr)) {
      path.clear();
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return path;
}

// The same for a window's rectangle, or the whole (primary) screen when hwnd is null.
inline std::wstring SaveScreenshot(const std::wstring& name, HWND hwnd = nullptr) {
  RECT r = ScreenRect();
  if (hwnd) GetWindowRect(hwnd, &r);
  return SaveScreenshotOf(name, r);
}

// What `draw` puts into a fresh w x h 32-bit picture (it gets a DC with it selected), as
// 0x00RRGGBB values, top row first; empty when no such picture can be made.
template <typename Draw>
std::vector<std::uint32_t> DrawnPixels(int w, int h, Draw draw) {
  std::vector<std::uint32_t> pixels;
  if (w <= 0 || h <= 0) return pixels;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const WindowDc screen(nullptr);
  const MemoryDc mem(CreateCompatibleDC(screen.Get()));
  void* bits = nullptr;
  const Bitmap dib(CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!mem || !dib || !bits) return pixels;
  {
    const SelectedObject select(mem.Get(), dib.Get());
    draw(mem.Get());
    GdiFlush();
  }
  const auto* p = static_cast<const std::uint32_t*>(bits);
  pixels.assign(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& px : pixels) px &= 0x00FFFFFF;
  return pixels;
}

// The pixels of a rectangle of the screen, 0x00RRGGBB, top row first.
inline std::vector<std::uint32_t> ScreenPixels(const RECT& r) {
  return DrawnPixels(r.right - r.left, r.bottom - r.top, [&](HDC dc) {
    const WindowDc screen(nullptr);
    BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, screen.Get(), r.left, r.top, SRCCOPY);
  });
}

// --- A backdrop -----------------------------------------------------------------------------

// A plain window of one colour covering the screen (or a given rectangle), shown without taking
// the focus: it stands for the desktop, so that a window that should cover it visibly does.
class Backdrop {
 public:
  explicit Backdrop(COLORREF color, RECT r = ScreenRect()) : brush_(CreateSolidBrush(color)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = brush_.Get();
    wc.lpszClassName = L"E2eBackdrop";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE, L"E2eBackdrop", L"e2e backdrop", WS_POPUP, r.left, r.top,
                            r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    Pump();
  }
  ~Backdrop() {
    DestroyWindow(hwnd_);
    UnregisterClassW(L"E2eBackdrop", GetModuleHandleW(nullptr));
    Pump();
  }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;
  HWND Hwnd() const { return hwnd_; }

 private:
  Brush brush_;
  HWND hwnd_ = nullptr;
};

}  // namespace e2e
