// End-to-end: toddle.scr's preview request, run as the screen-saver host runs it. The test
// makes a preview pane (a child window of a host window of its own), starts "toddle.scr /p
// <handle>" and checks that a child window of the saver covers the pane, that destroying the
// pane ends the saver, and that a handle naming no window ends it at once. Wine does not draw
// another process's child window, so the picture is checked with the preview window hosted in
// this process: the same form code, with toddle.scr's pictures loaded from its resources.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"
#include "backends/win32/win32_picture.h"
#include "backends/win32/win32_platform.h"
#include "program/preview/frm_saver.h"
#include "program/startup/module1.h"

namespace {

constexpr DWORD kStartMs = 15000;  // a cold Wine start can be slow
constexpr DWORD kEndMs = 5000;
constexpr COLORREF kPaneColor = RGB(255, 0, 255);  // no pixel of the preview picture
constexpr COLORREF kHostColor = RGB(160, 160, 160);

// The host's side: a top-level window holding the preview pane as a child, the way the
// screen-saver settings page holds its little screen. The pane paints itself magenta, so any
// part the preview does not cover shows.
class PreviewHost {
 public:
  PreviewHost(int paneWidth, int paneHeight) {
    Register(L"E2ePreviewHost", hostBrush_);
    Register(L"E2ePreviewPane", paneBrush_);
    host_ = CreateWindowExW(WS_EX_TOPMOST, L"E2ePreviewHost", L"e2e preview host", WS_POPUP | WS_VISIBLE, 120, 90,
                            paneWidth + 80, paneHeight + 60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pane_ = CreateWindowExW(0, L"E2ePreviewPane", L"", WS_CHILD | WS_VISIBLE, 40, 30, paneWidth, paneHeight, host_,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(host_);
    e2e::Pump();
  }
  ~PreviewHost() {
    DestroyWindow(host_);
    e2e::Pump();
    UnregisterClassW(L"E2ePreviewPane", GetModuleHandleW(nullptr));
    UnregisterClassW(L"E2ePreviewHost", GetModuleHandleW(nullptr));
    DeleteObject(paneBrush_);
    DeleteObject(hostBrush_);
  }
  PreviewHost(const PreviewHost&) = delete;
  PreviewHost& operator=(const PreviewHost&) = delete;

  HWND Host() const { return host_; }
  HWND Pane() const { return pane_; }
  // The pane's handle as the screen-saver host writes it: an unsigned decimal number.
  std::wstring PaneNumber() const {
    return std::to_wstring(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pane_)));
  }
  void ClosePane() {
    DestroyWindow(pane_);
    pane_ = nullptr;
  }

 private:
  static void Register(const wchar_t* name, HBRUSH brush) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
  }
  HBRUSH hostBrush_ = CreateSolidBrush(kHostColor);
  HBRUSH paneBrush_ = CreateSolidBrush(kPaneColor);
  HWND host_ = nullptr;
  HWND pane_ = nullptr;
};

// The child windows of `parent` that belong to process `pid`.
std::vector<HWND> ChildrenOf(HWND parent, DWORD pid) {
  std::vector<HWND> found;
  for (HWND w = FindWindowExW(parent, nullptr, nullptr, nullptr); w; w = FindWindowExW(parent, w, nullptr, nullptr)) {
    if (e2e::ProcessOf(w) == pid) found.push_back(w);
  }
  return found;
}

// Waits for the saver's preview window: a visible child of the pane.
HWND WaitForPreview(const PreviewHost& host, const e2e::Process& saver) {
  HWND found = nullptr;
  e2e::WaitUntil(
      [&] {
        for (HWND w : ChildrenOf(host.Pane(), saver.Id())) {
          if (IsWindowVisible(w)) found = w;
        }
        return found != nullptr || !saver.Running();
      },
      kStartMs);
  return found;
}

// The preview window's rectangle in the pane's client coordinates.
RECT RectInPane(HWND preview, HWND pane) {
  RECT r{};
  GetWindowRect(preview, &r);
  MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Checks the running preview's window: a child of the pane, covering its client area from
// 0, 0, without the popup style, captioned "tavrel".
void CheckEmbedded(HWND preview, const PreviewHost& host, const std::string& what) {
  RECT client{};
  GetClientRect(host.Pane(), &client);
  const RECT r = RectInPane(preview, host.Pane());
  CHECK_MSG(EqualRect(&r, &client), what + ": the preview is at " + e2e::Describe(r) + ", the pane's client area is " +
                                        e2e::Describe(client));
  CHECK_MSG(GetParent(preview) == host.Pane(), what + ": the preview's parent is not the pane");
  const LONG style = GetWindowLongW(preview, GWL_STYLE);
  CHECK_MSG((style & WS_CHILD) != 0, e2e::Format("%s: style 0x%08lx lacks WS_CHILD", what.c_str(), style));
  CHECK_MSG((style & WS_POPUP) == 0, e2e::Format("%s: style 0x%08lx keeps WS_POPUP", what.c_str(), style));
  CHECK_MSG(e2e::TitleOf(preview) == L"tavrel", what + ": caption \"" + e2e::Narrow(e2e::TitleOf(preview)) + "\"");
}

// Starts a preview with `arguments` and checks it ends by itself, quietly, having shown nothing.
void CheckEndsAtOnce(const std::wstring& arguments, const PreviewHost* host) {
  const std::string what = e2e::Narrow(arguments);
  e2e::Process p = e2e::StartScr(arguments);
  REQUIRE_MSG(p.Started(), "could not start toddle.scr " + what);
  const e2e::QuietEnd end = e2e::WatchForQuietEnd(
      p, kStartMs, [&] { return host && !ChildrenOf(host->Pane(), p.Id()).empty(); });
  CHECK_MSG(end.ended, "still running with " + what);
  CHECK_MSG(!end.showedAWindow, "a window appeared for " + what);
  CHECK_MSG(end.exitCode == 0, e2e::Format("exit code %lu for %s", end.exitCode, what.c_str()));
}

// --- Pixels of a window this process shows ---------------------------------------------------

// 32-bit pixels, top row first.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> bgra;
  std::uint32_t At(int x, int y) const { return bgra[static_cast<std::size_t>(y * width + x)]; }
};

Pixels CaptureScreen(const RECT& r) {
  Pixels p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  p.bgra.resize(static_cast<std::size_t>(p.width * p.height));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const e2e::WindowDc screen(nullptr);
  const e2e::MemoryDc mem(CreateCompatibleDC(screen.Get()));
  void* bits = nullptr;
  if (const e2e::Bitmap dib{CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0)}) {
    const e2e::SelectedObject select(mem.Get(), dib.Get());
    BitBlt(mem.Get(), 0, 0, p.width, p.height, screen.Get(), r.left, r.top, SRCCOPY);
    GdiFlush();
    std::copy_n(static_cast<const std::uint32_t*>(bits), p.bgra.size(), p.bgra.begin());
  }
  return p;
}

Pixels PixelsOf(const toddle::win32::Win32Picture& picture) {
  Pixels p;
  DIBSECTION ds{};
  if (!GetObjectW(picture.Dib(), sizeof ds, &ds) || !ds.dsBm.bmBits) return p;
  p.width = ds.dsBm.bmWidth;
  p.height = ds.dsBm.bmHeight;
  const auto* bits = static_cast<const std::uint32_t*>(ds.dsBm.bmBits);
  p.bgra.assign(bits, bits + p.width * p.height);
  return p;
}

int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return d;
}

// True when every pixel within `radius` of x, y has about the colour of x, y: there any
// reasonable scaling filter gives that colour.
bool FlatAround(const Pixels& p, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const int sx = std::clamp(x + dx, 0, p.width - 1), sy = std::clamp(y + dy, 0, p.height - 1);
      if (ChannelDistance(p.At(sx, sy), p.At(x, y)) > 6) return false;
    }
  }
  return true;
}

// Compares a capture of the pane with the picture stretched over it, at samples where the
// picture is flat. Counts the samples, the mismatches, and the samples where the picture at its
// own size would have shown another colour (so that only a stretched picture can match them).
struct Comparison {
  int samples = 0, mismatches = 0, telling = 0, paneColored = 0;
  std::string firstMismatch;
};

Comparison CompareStretched(const Pixels& shot, const Pixels& picture) {
  Comparison c;
  const std::uint32_t paneBgra = (GetRValue(kPaneColor) << 16) | (GetGValue(kPaneColor) << 8) | GetBValue(kPaneColor);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (ChannelDistance(shot.At(x, y), paneBgra) < 40) ++c.paneColored;
    }
  }
  for (int y = 1; y < shot.height; y += 3) {
    for (int x = 1; x < shot.width; x += 3) {
      const int sx = (2 * x + 1) * picture.width / (2 * shot.width);
      const int sy = (2 * y + 1) * picture.height / (2 * shot.height);
      if (!FlatAround(picture, sx, sy, 2)) continue;
      ++c.samples;
      const std::uint32_t want = picture.At(sx, sy);
      if (ChannelDistance(shot.At(x, y), want) > 24) {
        if (c.mismatches++ == 0) {
          c.firstMismatch = e2e::Format("at %d,%d the pane shows %06x, the picture %06x", x, y,
                                        shot.At(x, y) & 0xFFFFFF, want & 0xFFFFFF);
        }
      }
      if (x < picture.width && y < picture.height && ChannelDistance(picture.At(x, y), want) > 24) ++c.telling;
    }
  }
  return c;
}

}  // namespace

// --- Cases ------------------------------------------------------------------------------------

// The preview sits in the pane, covering it, for as long as the pane exists; closing the pane
// ends the saver. Two pane sizes, and the handle written in the ways the reading allows.
E2E_CASE(PreviewCoversThePaneUntilThePaneCloses) {
  struct Run {
    int width, height;
    const wchar_t* spelling;  // %s stands for the handle's unsigned decimal number
  };
  const Run runs[] = {
      {200, 150, L"/p %s"},
      {152, 112, L"/p %s"},
      {200, 150, L"/P%s"},         // the number right after the letter
      {200, 150, L"-p   %s.4  "},  // blanks around, a fraction that rounds down
  };
  for (const Run& run : runs) {
    PreviewHost host(run.width, run.height);
    std::wstring arguments = run.spelling;
    arguments.replace(arguments.find(L"%s"), 2, host.PaneNumber());
    const std::string what = e2e::Narrow(arguments) + e2e::Format(" (%dx%d)", run.width, run.height);

    e2e::Process saver = e2e::StartScr(arguments);
    REQUIRE_MSG(saver.Started(), "could not start toddle.scr");
    HWND preview = WaitForPreview(host, saver);
    CHECK_MSG(preview, what + ": no visible child window of the saver in the pane");
    if (!preview) continue;
    CHECK_MSG(e2e::SyncWith(preview), what + ": the preview does not answer messages");
    CheckEmbedded(preview, host, what);
    CHECK_MSG(e2e::TopLevelWindows(saver.Id(), nullptr, true).empty(), what + ": the saver shows a top-level window");
    // It stays while the pane stays.
    CHECK_MSG(!saver.WaitEnded(300), what + ": the saver ended with the pane still open");

    host.ClosePane();
    CHECK_MSG(saver.WaitEnded(kEndMs), what + e2e::Format(": the saver still runs %lu ms after the pane closed", kEndMs));
    CHECK_MSG(saver.ExitCode() == 0, what + e2e::Format(": exit code %lu", saver.ExitCode()));
    CHECK_MSG(FindWindowExW(host.Host(), nullptr, nullptr, nullptr) == nullptr, what + ": a window is left in the host");
  }
}

// A handle that names no window ends the saver at once and shows nothing: no stray process.
E2E_CASE(HandleNamingNoWindowEndsAtOnce) {
  PreviewHost host(200, 150);
  HWND stale = CreateWindowExW(0, L"E2ePreviewPane", L"", WS_CHILD, 0, 0, 10, 10, host.Host(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  const std::wstring staleNumber = std::to_wstring(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(stale)));
  DestroyWindow(stale);
  const std::wstring pane = host.PaneNumber();
  for (const std::wstring& arguments : {
           std::wstring(L"/p 0"),
           std::wstring(L"/p"),
           L"/p " + staleNumber,
           L"/p:" + pane,                 // a colon: no number, so 0
           L"/p " + pane + L"0000000000",  // far beyond 32 bits
           std::wstring(L"/p 3000000000"),  // an unsigned handle: read, but no window has it
           std::wstring(L"/p 4294967296"),
       }) {
    CheckEndsAtOnce(arguments, &host);
  }
  CHECK_MSG(FindWindowExW(host.Pane(), nullptr, nullptr, nullptr) == nullptr, "a window is left in the pane");
}

// The preview carries another caption than the saver's single-instance marker, so a running
// preview never stops the saver.
E2E_CASE(RunningPreviewDoesNotStopTheSaver) {
  PreviewHost host(200, 150);
  e2e::Process preview = e2e::StartScr(L"/p " + host.PaneNumber());
  REQUIRE(preview.Started());
  REQUIRE_MSG(WaitForPreview(host, preview), "no preview in the pane");

  e2e::MovePointer(0, 0);
  e2e::Process saver = e2e::StartScr(L"/s");
  REQUIRE(saver.Started());
  HWND saverWindow = e2e::WaitForWindow(L"Setting Window", saver.Id(), kStartMs);
  CHECK_MSG(saverWindow, "the saver did not start beside the running preview");
  if (saverWindow) {
    e2e::SyncWith(saverWindow);
    e2e::PressKey(VK_SPACE);
    CHECK_MSG(saver.WaitEnded(kEndMs), "the saver did not end on a key");
  }
  CHECK_MSG(preview.Running(), "the preview ended too");
  host.ClosePane();
  CHECK_MSG(preview.WaitEnded(kEndMs), "the preview still runs after the pane closed");
}

// The picture: frmSAVER hosted in this process, set up by the same code against a pane of ours.
// The preview picture is stretched over the whole pane; closing the pane unloads the window,
// whose unload step posts WM_CLOSE to the application window that owns it.
E2E_CASE(PreviewPictureIsStretchedOverThePane) {
  const e2e::ScrResources resources;
  const HMODULE scr = resources.Module();
  REQUIRE_MSG(scr, "cannot load toddle.scr as a data file");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    toddle::win32::Win32Platform platform(GetModuleHandleW(nullptr), scr);
    const auto picture =
        std::dynamic_pointer_cast<const toddle::win32::Win32Picture>(platform.LoadPicture("preview.gif"));
    REQUIRE_MSG(picture, "preview.gif is not built into toddle.scr");
    const Pixels source = PixelsOf(*picture);
    REQUIRE_MSG(source.width == 216 && source.height == 170, e2e::Format("preview.gif is %dx%d", source.width, source.height));

    for (const SIZE size : {SIZE{200, 150}, SIZE{152, 112}}) {
      const std::string what = e2e::Format("%ldx%ld", size.cx, size.cy);
      PreviewHost host(size.cx, size.cy);
      toddle::program::Program program;
      program.module1.SaverMode = u"P";
      toddle::program::FrmSaver& form = program.frmSAVER();
      form.Load();
      const std::wstring number = host.PaneNumber();
      toddle::program::PreviewSetup(form, u"/p " + std::u16string(number.begin(), number.end()));
      REQUIRE_MSG(form.IsShown(), what + ": the preview window is not shown");
      const HWND preview = reinterpret_cast<HWND>(static_cast<std::intptr_t>(form.hWnd()));
      CheckEmbedded(preview, host, what);

      RECT paneRect{};
      GetWindowRect(host.Pane(), &paneRect);
      Comparison c;
      const bool matched = e2e::WaitUntil(
          [&] {
            c = CompareStretched(CaptureScreen(paneRect), source);
            return c.samples > 0 && c.mismatches == 0 && c.paneColored == 0;
          },
          3000);
      e2e::SaveScreenshot(L"preview_" + std::wstring(what.begin(), what.end()) + L".bmp", host.Host());
      CHECK_MSG(matched, what + e2e::Format(": %d of %d samples differ from the stretched picture (%s); %d pane-coloured "
                                            "pixels (see screenshots\\preview_%s.bmp)",
                                            c.mismatches, c.samples, c.firstMismatch.c_str(), c.paneColored, what.c_str()));
      CHECK_MSG(c.samples >= 200 && c.telling >= 50,
                what + e2e::Format(": only %d samples, %d of them telling a stretched picture from one at its own size",
                                   c.samples, c.telling));

      // No pumping here: the posted WM_CLOSE would close this process's application window.
      host.ClosePane();
      CHECK_MSG(!form.IsLoaded(), what + ": the preview window is still loaded after the pane closed");
      MSG msg{};
      const bool closePosted = PeekMessageW(&msg, platform.ApplicationWindow(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
      CHECK_MSG(closePosted, what + ": no WM_CLOSE was posted to the application window");
    }
  }
  CoUninitialize();
}

E2E_MAIN()
