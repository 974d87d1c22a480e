// The Win32 backend's own edges, in this process, with toddle.scr's resources: a form whose
// window the system refuses to make, colour requests from controls the form does not own,
// forms that go while their windows still have messages to come, and a picture's pixels at a
// display scale between its renders' (a filtered copy made once, dropped for another scale).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"
#include "in_process.h"
#include "model/form.h"
#include "model/layout.h"
#include "program/settings/ddr.h"
#include "backends/win32/win32_picture.h"
#include "program/startup/module1.h"

namespace {

// Makes each form window of this thread fail its WM_CREATE: a CBT hook, which runs before
// WM_NCCREATE, subclasses the new window. The system then destroys the window part-way
// through its creation, after the form's window procedure has seen WM_NCCREATE.
class RefuseFormWindows {
 public:
  RefuseFormWindows() : hook_(SetWindowsHookExW(WH_CBT, &Cbt, nullptr, GetCurrentThreadId())) {}
  ~RefuseFormWindows() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  bool Installed() const { return hook_ != nullptr; }
  static int& Refused() {
    static int refused = 0;
    return refused;
  }

 private:
  static WNDPROC& FormProc() {
    static WNDPROC proc = nullptr;
    return proc;
  }
  static LRESULT CALLBACK FailCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
      ++Refused();
      return -1;
    }
    return CallWindowProcW(FormProc(), hwnd, msg, wParam, lParam);
  }
  static LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && e2e::ClassOf(hwnd) == L"ToddleForm") {
      FormProc() = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FailCreate)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_;
};

int FormWindowsOfThisProcess() {
  int n = 0;
  for (HWND w : e2e::TopLevelWindows(GetCurrentProcessId())) n += e2e::ClassOf(w) == L"ToddleForm";
  return n;
}

// A bitmap's pixels as 0x00RRGGBB, top row first; empty when it cannot be read.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const e2e::WindowDc screen(nullptr);
  if (GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS) != height) {
    return {};
  }
  for (auto& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// The share of `scaled`'s pixels (w x h) with a channel more than a quarter of its range from
// `source` (sw x sh) reduced by area, where each pixel is the mean of the source pixels it
// covers, weighted by how much of each it covers. A filter keeps close to that at every pixel;
// picking one source pixel per pixel puts the pixels along every edge wholly on one side.
double ShareFarFromAreaAverage(const std::vector<std::uint32_t>& source, int sw, int sh,
                               const std::vector<std::uint32_t>& scaled, int w, int h) {
  long distant = 0;
  for (int y = 0; y < h; ++y) {
    const double y0 = static_cast<double>(y) * sh / h, y1 = static_cast<double>(y + 1) * sh / h;
    for (int x = 0; x < w; ++x) {
      const double x0 = static_cast<double>(x) * sw / w, x1 = static_cast<double>(x + 1) * sw / w;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = static_cast<int>(y0); sy < std::min(sh, static_cast<int>(std::ceil(y1))); ++sy) {
        const double cy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < std::min(sw, static_cast<int>(std::ceil(x1))); ++sx) {
          const double cover = cy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const std::uint32_t p = source[static_cast<std::size_t>(sy) * sw + sx];
          for (int c = 0; c < 3; ++c) sum[c] += cover * ((p >> (8 * c)) & 0xFF);
          area += cover;
        }
      }
      const std::uint32_t q = scaled[static_cast<std::size_t>(y) * w + x];
      bool off = false;
      for (int c = 0; c < 3; ++c) off = off || std::abs(sum[c] / area - ((q >> (8 * c)) & 0xFF)) > 64;
      distant += off;
    }
  }
  return static_cast<double>(distant) / (static_cast<double>(w) * h);
}

}  // namespace

// The form does not load, nothing is left behind, and a later load works.
E2E_CASE(RefusedWindowLeavesTheFormUnloaded) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  toddle::program::Ddr ddr;
  {
    RefuseFormWindows refuse;
    REQUIRE_MSG(refuse.Installed(), "no CBT hook");
    RefuseFormWindows::Refused() = 0;
    ddr.Show();
    e2e::Pump();
    REQUIRE_MSG(RefuseFormWindows::Refused() == 1, e2e::Format("%d creations refused", RefuseFormWindows::Refused()));
    CHECK_MSG(!ddr.IsLoaded(), "the form counts as loaded without a window");
    CHECK_MSG(!ddr.IsShown(), "the form counts as shown without a window");
    CHECK(ddr.hWnd() == 0);
    CHECK(toddle::model::Form::LoadedForms().empty());
    CHECK_MSG(FormWindowsOfThisProcess() == 0, "a form window is left");
  }
  ddr.Show();
  CHECK_MSG(ddr.IsShown() && IsWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(ddr.hWnd()))),
            "the form does not load once the system makes windows again");
  ddr.Unload();
  CHECK(FormWindowsOfThisProcess() == 0);
}

// A colour request from a control that is not the form's gets the system's answer to that
// very request: an edit box's colours are not a static control's.
E2E_CASE(ForeignControlsGetTheSystemColoursOfTheirKind) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  toddle::program::Ddr ddr;
  ddr.Show();
  const HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(ddr.hWnd()));
  REQUIRE(IsWindow(window));
  // A control of someone else's (an id outside the form's own) inside the form's window.
  const HWND foreign = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 10, 10, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(50)), GetModuleHandleW(nullptr), nullptr);
  REQUIRE(foreign);
  const e2e::WindowDc dc(foreign);
  auto send = [&](UINT msg) {
    return SendMessageW(window, msg, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(foreign));
  };
  auto system = [&](UINT msg) {
    return DefWindowProcW(window, msg, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(foreign));
  };
  // The check can tell the kinds apart only while the system answers them differently.
  REQUIRE_MSG(system(WM_CTLCOLOREDIT) != system(WM_CTLCOLORSTATIC), "the system colours edit and static alike");
  for (const UINT msg : {UINT{WM_CTLCOLOREDIT}, UINT{WM_CTLCOLORSTATIC}, UINT{WM_CTLCOLORBTN}}) {
    CHECK_MSG(send(msg) == system(msg), e2e::Format("message 0x%04X got another kind's colours", msg));
  }
  DestroyWindow(foreign);
  ddr.Unload();
}

// A program destroyed with a window still loaded unloads it first; the window's later
// messages find no form that has gone.
E2E_CASE(ProgramDestroyedWithAWindowLoaded) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  {
    toddle::program::Program program;
    program.ddr().Show();
    REQUIRE(program.ddr().IsShown());
    // Messages on their way to the window when the program goes.
    const HWND window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(program.ddr().hWnd()));
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    InvalidateRect(window, nullptr, FALSE);
  }
  e2e::Pump();
  CHECK(toddle::model::Form::LoadedForms().empty());
  CHECK_MSG(FormWindowsOfThisProcess() == 0, "a window outlived its program");
}

// A walking frame's pixels at a display's DPI are its designed size at that scale: at 100 % the
// file, at 200 % its 2x render, and at a scale between (or above both) a copy scaled once from
// the render of the nearest scale above with a filter, the same copy at every later paint, and
// gone when the picture is asked for another scale.
E2E_CASE(PictureAtAScaleBetweenItsRendersIsScaledOnce) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  const auto picture = std::dynamic_pointer_cast<const toddle::win32::Win32Picture>(
      host.platform.LoadPicture("walk1.bmp"));
  REQUIRE(picture && picture->WidthPx() == 89 && picture->HeightPx() == 99);
  int rw = 0, rh = 0;
  const HBITMAP render = picture->DibAt(2, rw, rh);
  REQUIRE_MSG(render && rw == 178 && rh == 198, "walk1.bmp has no 2x render");
  const std::vector<std::uint32_t> renderPixels = PixelsOf(render, rw, rh);
  REQUIRE(!renderPixels.empty());

  int w = 0, h = 0;
  CHECK_MSG(picture->PixelsAt(96, w, h) == picture->Dib() && w == 89 && h == 99, "at 96 DPI: not the file itself");
  CHECK_MSG(picture->PixelsAt(192, w, h) == render && w == 178 && h == 198, "at 192 DPI: not the 2x render");

  struct Case {
    int dpi, width, height;
  };
  for (const Case c : {Case{144, 134, 149}, Case{120, 111, 124}, Case{288, 267, 297}}) {
    const HBITMAP copy = picture->PixelsAt(c.dpi, w, h);
    REQUIRE_MSG(copy && copy != render && w == c.width && h == c.height,
                e2e::Format("at %d DPI: %dx%d pixels, %dx%d expected", c.dpi, w, h, c.width, c.height));
    int aw = 0, ah = 0;
    CHECK_MSG(picture->PixelsAt(c.dpi, aw, ah) == copy, e2e::Format("at %d DPI: made again", c.dpi));
    const std::vector<std::uint32_t> pixels = PixelsOf(copy, w, h);
    REQUIRE(!pixels.empty());
    // Seen under Wine 8: 0 to 0.12 % for the halftone filter, 0.44 to 0.69 % for the nearest pixel.
    const double share = ShareFarFromAreaAverage(renderPixels, rw, rh, pixels, w, h);
    CHECK_MSG(share < 0.003, e2e::Format("at %d DPI: %.2f %% of the pixels are far from the area average of the render",
                                       c.dpi, 100 * share));
    // Another scale drops it.
    picture->PixelsAt(96, w, h);
    CHECK_MSG(GetObjectType(copy) == 0, e2e::Format("the copy for %d DPI outlives the scale", c.dpi));
  }
}

E2E_MAIN()

namespace {

// A form of one timer that counts its ticks.
class TickCounter final : public toddle::model::Form {
 public:
  TickCounter() : Form(Spec()) {}
  static toddle::model::FormSpec Spec() {
    toddle::model::FormSpec f;
    f.name = "ticks";
    f.border = toddle::model::FormBorder::Borderless;
    f.elements = {toddle::model::Timer("Tick", 50)};
    return f;
  }
  int ticks = 0;

 protected:
  void OnTimer(toddle::model::Element&) override { ++ticks; }
};

// This thread's messages, for `ms`.
void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  for (DWORD spent = 0; spent < ms; spent = GetTickCount() - start) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    e2e::Pump();
  }
}

// The notice Windows sends a window registered for GUID_CONSOLE_DISPLAY_STATE.
void TellDisplayState(HWND window, DWORD state) {
  struct {
    POWERBROADCAST_SETTING setting;
    BYTE rest[sizeof(DWORD)];
  } notice{};
  const GUID displayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
  notice.setting.PowerSetting = displayState;
  notice.setting.DataLength = sizeof state;
  std::memcpy(notice.setting.Data, &state, sizeof state);
  SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&notice.setting));
}

}  // namespace

// The displays' power notices reach the application window: while they say off no timer
// ticks, and once they say on again (here dimmed, which still shows) the ticks come again.
E2E_CASE(NoTimerTicksWhileTheDisplaysAreOff) {
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  TickCounter form;
  form.Load();
  REQUIRE(form.IsLoaded());
  PumpFor(500);
  REQUIRE_MSG(form.ticks > 0, "no tick with the displays on");

  TellDisplayState(host.platform.ApplicationWindow(), 0);
  e2e::Pump();
  const int before = form.ticks;
  PumpFor(1000);
  CHECK_MSG(form.ticks == before, e2e::Format("%d ticks while the displays were off", form.ticks - before));

  TellDisplayState(host.platform.ApplicationWindow(), 2);
  PumpFor(500);
  CHECK_MSG(form.ticks > before, "no tick once the displays were on again");
  form.Unload();
}
