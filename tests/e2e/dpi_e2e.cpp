// End-to-end at display scales above 100 %: the prefix's LogPixels set to 144 (150 %) and to
// 192 (200 %). The saver keeps its designed layout and draws it sharply at the display's scale:
// the title centred under the credit line, the sprite 1.5 or 2 times its designed footprint
// (pixel for pixel the 2x render at 200 %, the copy scaled once from it at 150 %), the settings
// dialog at its twips size for that DPI with no text cut, and the preview covering its pane
// exactly.
// Dpi: 144 192
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"
#include "in_process.h"
#include "program/preview/frm_saver.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

namespace {

constexpr wchar_t kMarker[] = L"Setting Window";
constexpr DWORD kStartMs = 15000;
constexpr DWORD kEndMs = 5000;

// The display's DPI as this test sees it (it is aware of the scale, as toddle.scr is).
int Dpi() {
  using SetAwareFn = BOOL WINAPI();
  if (auto* aware = reinterpret_cast<SetAwareFn*>(
          reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")))) {
    aware();
  }
  const e2e::WindowDc screen(nullptr);
  return GetDeviceCaps(screen.Get(), LOGPIXELSY);
}

int RequireScaledDpi() {
  const int dpi = Dpi();
  REQUIRE_MSG(dpi == 144 || dpi == 192, e2e::Format("the display runs at %d DPI; this program runs at 144 and 192", dpi));
  return dpi;
}

// Design pixels (or twips / 15) at the display's scale.
double Scaled(double designPixels, int dpi) { return designPixels * dpi / 96.0; }

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool Empty() const { return right < left; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  double CentreX() const { return (left + right + 1) / 2.0; }
  void Add(int x, int y) {
    if (Empty()) {
      left = right = x;
      top = bottom = y;
      return;
    }
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// Where pixels of the screen (width w) match `want`, from row `fromY` on.
template <typename Want>
Box Find(const std::vector<std::uint32_t>& pixels, int w, int fromY, Want want) {
  Box b;
  const int h = static_cast<int>(pixels.size()) / w;
  for (int y = fromY; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (want(pixels[static_cast<std::size_t>(y) * w + x])) b.Add(x, y);
  return b;
}

struct RunningSaver {
  e2e::Process process;
  HWND window = nullptr;
};
RunningSaver StartSaver() {
  e2e::MovePointer(0, 0);
  RunningSaver s;
  s.process = e2e::StartScr(L"/s");
  REQUIRE_MSG(s.process.Started(), "could not start toddle.scr");
  s.window = e2e::WaitForWindow(kMarker, s.process.Id(), kStartMs);
  REQUIRE_MSG(s.window, "no saver window");
  return s;
}

void EndSaver(RunningSaver& s) {
  e2e::PressKey(VK_SPACE);
  CHECK_MSG(s.process.WaitEnded(kEndMs), "the saver still runs after a key");
}

std::wstring DpiTag(int dpi) { return std::to_wstring(dpi); }

}  // namespace

// The credit line's box (its one-pixel border is the credit's colour) and the title picture
// under it share their centre line, and each has its designed size at the display's scale.
E2E_CASE(TitleIsCentredUnderTheCreditLine) {
  const int dpi = RequireScaledDpi();
  RunningSaver s = StartSaver();
  const RECT screen = e2e::ScreenRect();
  const int w = screen.right;
  Box credit, title;
  const bool seen = e2e::WaitUntil(
      [&] {
        const std::vector<std::uint32_t> px = e2e::ScreenPixels(screen);
        credit = Find(px, w, 0, [](std::uint32_t p) { return p == 0xFFFFC0; });
        if (credit.Empty()) return false;
        title = Find(px, w, credit.bottom + 1, [](std::uint32_t p) { return p != 0; });
        return !title.Empty();
      },
      4000);
  e2e::SaveScreenshot(L"dpi" + DpiTag(dpi) + L"_intro.bmp");
  REQUIRE_MSG(seen, "no credit line with a title under it during the intro");
  CHECK_MSG(std::abs(credit.CentreX() - title.CentreX()) <= 1.0,
            e2e::Format("credit centred at x %.1f, title at %.1f", credit.CentreX(), title.CentreX()));
  CHECK_MSG(std::abs(credit.Width() - Scaled(2535 / 15.0, dpi)) <= 1.5,
            e2e::Format("credit box %d pixels wide, %.1f expected", credit.Width(), Scaled(2535 / 15.0, dpi)));
  // The title's top lies under the credit line (the layout overlaps them); its width and its
  // bottom edge, half the screen plus 1275 twips down, show its size.
  const double bottom = screen.bottom / 2.0 + Scaled(1275 / 15.0, dpi);
  CHECK_MSG(std::abs(title.Width() - Scaled(165, dpi)) <= 1.5 && std::abs(title.bottom + 1 - bottom) <= 1.0,
            e2e::Format("title %d pixels wide ending at %d, %.1f wide ending at %.1f expected", title.Width(),
                        title.bottom + 1, Scaled(165, dpi), bottom));
  EndSaver(s);
}

// The walking sprite's frame (its background 4,2,4 tells it from the black) covers its designed
// 89 x 99 pixels times the scale, and its pixels are exactly one of the walk frames as the
// picture gives them for the display's DPI: at 200 % the 2x render, at 150 % the copy scaled
// once from it (drawn 1:1, not filtered again at every paint).
E2E_CASE(WalkingSpriteIsItsDesignedSizeAtTheScale) {
  const int dpi = RequireScaledDpi();
  // The frames at this DPI, from toddle.scr itself.
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  const int fw = MulDiv(89, dpi, 96), fh = MulDiv(99, dpi, 96);
  std::vector<std::vector<std::uint32_t>> frames;
  for (int i = 1; i <= 12; ++i) {
    const auto picture = std::dynamic_pointer_cast<const toddle::win32::Win32Picture>(
        host.platform.LoadPicture("walk" + std::to_string(i) + ".bmp"));
    REQUIRE(picture);
    int rw = 0, rh = 0;
    const HBITMAP dib = picture->PixelsAt(dpi, rw, rh);
    DIBSECTION ds{};
    REQUIRE_MSG(dib && GetObjectW(dib, sizeof ds, &ds) && ds.dsBm.bmBits && ds.dsBm.bmBitsPixel == 32 && rw == fw &&
                    rh == fh,
                e2e::Format("walk frame %d at %d DPI is not a %dx%d 32-bit picture", i, dpi, fw, fh));
    const auto* bits = static_cast<const std::uint32_t*>(ds.dsBm.bmBits);
    frames.emplace_back(bits, bits + rw * rh);
    for (auto& p : frames.back()) p &= 0x00FFFFFF;
  }

  RunningSaver s = StartSaver();
  const RECT screen = e2e::ScreenRect();
  Box sprite;
  bool sized = false, matched = false;
  // Past the intro; the walk may turn into an approach, wave and retreat, when the sprite is
  // larger than its walking size for about ten seconds (longer if approaches follow each
  // other), so look for up to half a minute.
  e2e::WaitUntil([] { return false; }, 3500);
  e2e::WaitUntil(
      [&] {
        const std::vector<std::uint32_t> px = e2e::ScreenPixels(screen);
        sprite = Find(px, screen.right, 0, [](std::uint32_t p) { return p != 0; });
        if (sprite.Empty()) return false;
        sized = std::abs(sprite.Width() - Scaled(89, dpi)) <= 1.0 && std::abs(sprite.Height() - Scaled(99, dpi)) <= 1.0;
        if (!sized || sprite.Width() != fw || sprite.Height() != fh) return false;
        for (const auto& frame : frames) {
          bool same = true;
          for (int y = 0; y < fh && same; ++y)
            for (int x = 0; x < fw && same; ++x)
              same = px[static_cast<std::size_t>(sprite.top + y) * screen.right + sprite.left + x] == frame[static_cast<std::size_t>(y) * fw + x];
          if (same) return matched = true;
        }
        return false;
      },
      30000);
  e2e::SaveScreenshot(L"dpi" + DpiTag(dpi) + L"_walking.bmp");
  CHECK_MSG(sized, e2e::Format("the sprite covers %dx%d pixels, %.1fx%.1f expected", sprite.Width(), sprite.Height(),
                               Scaled(89, dpi), Scaled(99, dpi)));
  CHECK_MSG(matched, e2e::Format("the sprite's pixels are none of the walk frames at %d DPI", dpi));
  EndSaver(s);
}

// The settings dialog's client area is its 3675 x 2370 twips at the display's DPI, and every
// control's text fits its control.
E2E_CASE(SettingsDialogIsItsTwipsSizeWithNoTextCut) {
  const int dpi = RequireScaledDpi();
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  toddle::program::Ddr ddr;
  ddr.Show();
  const HWND window = e2e::WindowOf(ddr);
  REQUIRE(IsWindow(window));
  e2e::Pump();
  RECT client{};
  GetClientRect(window, &client);
  CHECK_MSG(std::abs(client.right - Scaled(3675 / 15.0, dpi)) <= 1.0 && std::abs(client.bottom - Scaled(2370 / 15.0, dpi)) <= 1.0,
            e2e::Format("client area %ldx%ld, %.1fx%.1f expected", client.right, client.bottom, Scaled(245, dpi),
                        Scaled(158, dpi)));
  int controls = 0;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::wstring cls = e2e::ClassOf(c);
    if (cls != L"Edit" && cls != L"Button" && cls != L"EDIT" && cls != L"BUTTON") continue;
    if ((GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && (cls == L"Button" || cls == L"BUTTON")) continue;
    ++controls;
    const std::wstring text = e2e::TitleOf(c);
    const e2e::WindowDc dc(c);
    const HGDIOBJ old = SelectObject(dc.Get(), reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc.Get(), old);
    RECT r{};
    GetClientRect(c, &r);
    CHECK_MSG(extent.cx <= r.right && extent.cy <= r.bottom + 2,
              e2e::Format("\"%s\" needs %ldx%ld pixels, its control has %ldx%ld", e2e::Narrow(text).c_str(), extent.cx,
                          extent.cy, r.right, r.bottom));
  }
  CHECK_MSG(controls >= 4, e2e::Format("only %d text controls found", controls));
  e2e::SaveScreenshot(L"dpi" + DpiTag(dpi) + L"_settings.bmp", window);
  ddr.Unload();
}

// The preview fills a pane of the display's pixels exactly.
E2E_CASE(PreviewCoversItsPaneExactly) {
  const int dpi = RequireScaledDpi();
  e2e::InProcessHost host;
  REQUIRE_MSG(host.resources.Module(), "cannot load toddle.scr as a data file");
  e2e::Backdrop back(RGB(255, 0, 255), {100, 100, 100 + 301, 100 + 226});  // the pane: magenta
  toddle::program::Program program;
  program.module1.SaverMode = u"P";
  toddle::program::FrmSaver& form = program.frmSAVER();
  form.Load();
  const std::wstring number = std::to_wstring(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(back.Hwnd())));
  toddle::program::PreviewSetup(form, u"/p " + std::u16string(number.begin(), number.end()));
  REQUIRE_MSG(form.IsShown(), "the preview is not shown");
  RECT pane{}, preview{};
  GetWindowRect(back.Hwnd(), &pane);
  GetWindowRect(e2e::WindowOf(form), &preview);
  CHECK_MSG(EqualRect(&pane, &preview), "the preview " + e2e::Describe(preview) + " is not the pane " + e2e::Describe(pane));
  int magenta = 0;
  const bool covered = e2e::WaitUntil(
      [&] {
        magenta = 0;
        for (std::uint32_t p : e2e::ScreenPixels(pane)) magenta += p == 0xFF00FF;
        return magenta == 0;
      },
      3000);
  CHECK_MSG(covered, e2e::Format("%d pixels of the pane still show", magenta));
  e2e::SaveScreenshot(L"dpi" + DpiTag(dpi) + L"_preview.bmp", back.Hwnd());
  form.Unload();
  MSG msg;
  while (PeekMessageW(&msg, host.platform.ApplicationWindow(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
  }
}

E2E_MAIN()
