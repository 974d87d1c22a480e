// End-to-end: toddle.scr's settings dialog, run as the screen-saver host runs it for the
// configure request (and as a double-click runs it, with no arguments). The dialog is a
// sizable window captioned "Setting Window" with a pink client area of 3675 x 2370 twips, its
// controls where the layout puts them, a blue underlined link that opens the home page through
// the shell each time it is clicked, and OK as the default button. OK, Enter and closing the
// window each end the process.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"
#include "backends/win32/win32_platform.h"
#include "program/settings/ddr.h"

namespace {

constexpr wchar_t kMarker[] = L"Setting Window";
constexpr DWORD kStartMs = 15000;  // a cold Wine start can be slow
constexpr DWORD kEndMs = 5000;
constexpr char kHomePage[] = "https://example.com/toddle/";
constexpr COLORREF kPink = RGB(255, 192, 192);

// --- Twips on this display --------------------------------------------------------------------

struct Twips {
  double left, top, width, height;
};

// The elements' places on the window's client area, in twips.
constexpr Twips kCmdOK{1200, 1920, 1215, 375};
constexpr Twips kFrame2{0, 240, 3615, 1455};
constexpr Twips kText4{240, 960, 3255, 195};
constexpr Twips kText6{240, 480, 1455, 195};
constexpr Twips kText7{600, 720, 1215, 195};
constexpr Twips kLabel2{600, 1200, 2655, 255};
constexpr Twips kLabel3{720, 0, 2175, 255};

double Dpi(int axis) {
  const e2e::WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), axis);
  return dpi > 0 ? dpi : 96;
}

// Pixels of a twips value on this display, rounded as the dialog rounds its edges.
long PxX(double twips) { return std::lround(twips * Dpi(LOGPIXELSX) / 1440.0); }
long PxY(double twips) { return std::lround(twips * Dpi(LOGPIXELSY) / 1440.0); }

// A client-area rectangle in pixels.
RECT ClientPx(const Twips& t) {
  return {PxX(t.left), PxY(t.top), PxX(t.left + t.width), PxY(t.top + t.height)};
}

// --- The running dialog ---------------------------------------------------------------------

// A window's text as it answers WM_GETTEXT (for another process's edit box, GetWindowText
// gives only the text it was created with).
std::wstring TextOf(HWND control) {
  wchar_t buffer[256] = {};
  SendMessageW(control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

struct Dialog {
  e2e::Process process;
  HWND window = nullptr;

  // A point of the client area (pixels) on the screen.
  POINT Screen(long x, long y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
  POINT CentreOf(const Twips& t) const {
    const RECT r = ClientPx(t);
    return Screen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A control's rectangle on the client area.
  RECT ControlRect(HWND control) const {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // The child control of a class showing a text.
  HWND Control(const wchar_t* cls, const std::wstring& text) const {
    struct Query {
      const wchar_t* cls;
      const std::wstring* text;
      HWND found;
    } q{cls, &text, nullptr};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM lp) -> BOOL {
          auto& q = *reinterpret_cast<Query*>(lp);
          if (lstrcmpiW(e2e::ClassOf(hwnd).c_str(), q.cls) != 0 || TextOf(hwnd) != *q.text) return TRUE;
          q.found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&q));
    return q.found;
  }
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
  }
  void Click(POINT at) const {
    e2e::MovePointer(at.x, at.y);
    e2e::SyncWith(window);
    e2e::ClickHere();
    e2e::SyncWith(window);
  }
};

Dialog StartDialog(const std::wstring& arguments) {
  e2e::MovePointer(0, 0);
  Dialog d;
  d.process = e2e::StartScr(arguments);
  REQUIRE_MSG(d.process.Started(), "could not start toddle.scr");
  d.window = e2e::WaitForWindow(kMarker, d.process.Id(), kStartMs);
  REQUIRE_MSG(d.window, "no visible \"Setting Window\" for \"" + e2e::Narrow(arguments) + "\" within the deadline");
  REQUIRE_MSG(e2e::SyncWith(d.window), "the dialog does not answer messages");
  // Shown, it takes the foreground, so that keys reach it.
  REQUIRE_MSG(e2e::WaitUntil([&] { return GetForegroundWindow() == d.window; }, 3000),
              "the dialog is not the foreground window");
  return d;
}

void CheckEndsQuietly(const e2e::Process& p, const std::string& after) {
  CHECK_MSG(p.WaitEnded(kEndMs), e2e::Format("the process still runs %u ms after %s", kEndMs, after.c_str()));
  CHECK_MSG(p.ExitCode() == 0, e2e::Format("exit code %lu after %s", p.ExitCode(), after.c_str()));
  CHECK_MSG(e2e::TopLevelWindows(0, kMarker, false).empty(), "a \"Setting Window\" is left after " + after);
}

// --- The shell's open handler ---------------------------------------------------------------

// Registers open_recorder.exe (built beside this program) as the open handler for https
// addresses in this prefix, for the lifetime of the object, and points it at a fresh log.
// Under Wine the per-user classes are not merged into the classes root, so the handler goes
// under the machine's classes; the previous handler comes back afterwards.
class OpenRecorder {
 public:
  OpenRecorder() {
    wchar_t buffer[MAX_PATH * 2] = {};
    std::wstring dir(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2));
    dir.resize(dir.find_last_of(L"\\/") + 1);
    const std::wstring recorder = dir + L"open_recorder.exe";
    ok_ = GetFileAttributesW(recorder.c_str()) != INVALID_FILE_ATTRIBUTES;
    GetTempPathW(MAX_PATH, buffer);
    log_ = std::wstring(buffer) + L"toddle_opens_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(log_.c_str());
    // toddle.scr inherits this process's environment, and the handler toddle.scr's.
    SetEnvironmentVariableW(L"TODDLE_OPEN_LOG", log_.c_str());

    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      ok_ = false;
      key_ = nullptr;
      return;
    }
    DWORD type = 0, size = sizeof buffer;
    if (RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      hadPrevious_ = true;
      previousType_ = type;
      previous_.assign(buffer, size / sizeof(wchar_t));
    }
    const std::wstring command = L"\"" + recorder + L"\" \"%1\"";
    ok_ = ok_ && RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~OpenRecorder() {
    if (key_) {
      if (hadPrevious_) {
        RegSetValueExW(key_, nullptr, 0, previousType_, reinterpret_cast<const BYTE*>(previous_.data()),
                       static_cast<DWORD>(previous_.size() * sizeof(wchar_t)));
      } else {
        RegDeleteValueW(key_, nullptr);
      }
      RegCloseKey(key_);
    }
    SetEnvironmentVariableW(L"TODDLE_OPEN_LOG", nullptr);
    DeleteFileW(log_.c_str());
  }
  OpenRecorder(const OpenRecorder&) = delete;
  OpenRecorder& operator=(const OpenRecorder&) = delete;

  bool Ready() const { return ok_; }

  // The addresses opened so far, one per line of the log.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    HANDLE file = CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char chunk[512];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    CloseHandle(file);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

 private:
  static constexpr wchar_t kKey[] = L"Software\\Classes\\https\\shell\\open\\command";
  bool ok_ = false;
  HKEY key_ = nullptr;
  bool hadPrevious_ = false;
  DWORD previousType_ = REG_SZ;
  std::wstring previous_;
  std::wstring log_;
};

// --- Checks shared by the cases -------------------------------------------------------------

// The window itself: sizable, with a caption, system menu, minimise and maximise buttons and a
// taskbar button; the stated client size; a pink client area.
void CheckWindow(const Dialog& d, const std::string& run) {
  const LONG style = GetWindowLongW(d.window, GWL_STYLE), exStyle = GetWindowLongW(d.window, GWL_EXSTYLE);
  const LONG wanted = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  CHECK_MSG((style & wanted) == wanted, e2e::Format("%s: style 0x%08lx", run.c_str(), style));
  CHECK_MSG((style & (WS_POPUP | WS_CHILD)) == 0, e2e::Format("%s: style 0x%08lx", run.c_str(), style));
  CHECK_MSG((exStyle & WS_EX_APPWINDOW) != 0, run + ": no taskbar button (WS_EX_APPWINDOW)");
  CHECK_MSG((exStyle & WS_EX_TOPMOST) == 0, run + ": the dialog is topmost");
  RECT client{};
  GetClientRect(d.window, &client);
  CHECK_MSG(client.right == PxX(3675) && client.bottom == PxY(2370),
            e2e::Format("%s: client area %ldx%ld, wanted %ldx%ld at %.0f dpi", run.c_str(), client.right,
                        client.bottom, PxX(3675), PxY(2370), Dpi(LOGPIXELSY)));
  // Below the frame, beside the button: the window's own colour.
  const POINT p = d.Screen(PxX(240), PxY(2100));
  COLORREF c = 0;
  CHECK_MSG(e2e::WaitUntil([&] { return (c = e2e::ScreenPixel(p.x, p.y)) == kPink; }, 3000),
            run + ": the background is " + e2e::DescribeColor(c));
}

}  // namespace

// The controls sit where the layout puts them, the link is blue and underlined, the notice is
// centred and has its tooltip, and Tab follows the stored order.
E2E_CASE(DialogLayoutAndControls) {
  Dialog d = StartDialog(L"/c");
  CheckWindow(d, "/c");

  const struct {
    const char* name;
    const wchar_t* cls;
    std::wstring text;
    Twips place;
  } controls[] = {
      {"cmdOK", L"Button", L"OK", kCmdOK},
      {"Frame2", L"Button", L"", kFrame2},
      {"Text4", L"Edit", L"\u4F5C\u8005\u30DB\u30FC\u30E0\u30DA\u30FC\u30B8", kText4},  // 作者ホームページ
      {"Text6", L"Edit", L"\u5236\u4F5C\u8005", kText6},                                 // 制作者
      {"Text7", L"Edit", L"\uFF54\uFF41\uFF56\uFF52\uFF45\uFF4C", kText7},                // ｔａｖｒｅｌ
  };
  HWND found[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& c = controls[i];
    found[i] = d.Control(c.cls, c.text);
    CHECK_MSG(found[i], std::string("no control for ") + c.name);
    if (!found[i]) continue;
    const RECT r = d.ControlRect(found[i]), wanted = ClientPx(c.place);
    CHECK_MSG(EqualRect(&r, &wanted), std::string(c.name) + " at " + e2e::Describe(r) + ", wanted " + e2e::Describe(wanted));
  }
  HWND ok = found[0], text4 = found[2], text6 = found[3], text7 = found[4];
  if (ok) {
    const LONG style = GetWindowLongW(ok, GWL_STYLE);
    CHECK_MSG((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON, e2e::Format("OK's style 0x%08lx is not a default button", style));
  }
  if (found[1]) {
    CHECK_MSG((GetWindowLongW(found[1], GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX, "Frame2 is not a group frame");
  }
  for (HWND edit : {text4, text6, text7}) {
    if (!edit) continue;
    const LONG style = GetWindowLongW(edit, GWL_STYLE), exStyle = GetWindowLongW(edit, GWL_EXSTYLE);
    CHECK_MSG(!(style & (WS_DISABLED | ES_READONLY | WS_BORDER)) && !(exStyle & WS_EX_CLIENTEDGE),
              e2e::Format("a text element's style 0x%08lx / 0x%08lx", style, exStyle));
  }

  // The link: a blue line, its underline, runs along most of Label2's box.
  const RECT link = ClientPx(kLabel2);
  int longestRun = 0;
  for (long y = link.top; y < link.bottom; ++y) {
    int run = 0;
    for (long x = link.left; x < link.right; ++x) {
      const POINT p = d.Screen(x, y);
      run = e2e::ScreenPixel(p.x, p.y) == RGB(0, 0, 255) ? run + 1 : 0;
      if (run > longestRun) longestRun = run;
    }
  }
  CHECK_MSG(longestRun >= PxX(1500), e2e::Format("the longest blue line in the link is %d pixels", longestRun));
  // The notice: its text stands in the middle of its box.
  const RECT notice = ClientPx(kLabel3);
  long inkLeft = notice.right, inkRight = notice.left;
  for (long y = notice.top; y < notice.bottom; ++y) {
    for (long x = notice.left; x < notice.right; ++x) {
      const POINT p = d.Screen(x, y);
      if (e2e::ScreenPixel(p.x, p.y) != kPink) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x + 1);
    }
  }
  CHECK_MSG(inkRight > inkLeft && std::labs((inkLeft - notice.left) - (notice.right - inkRight)) <= 3,
            e2e::Format("the notice's text spans x %ld to %ld in its box from %ld to %ld", inkLeft, inkRight,
                        notice.left, notice.right));
  e2e::SaveScreenshot(L"settings_dialog.bmp", d.window);

  const POINT beside = d.Screen(PxX(120), PxY(2100));

  // The tooltip of the notice, while the mouse rests on it.
  auto tooltipShowing = [&] {
    for (HWND w : e2e::TopLevelWindows(d.process.Id(), nullptr, true)) {
      if (lstrcmpiW(e2e::ClassOf(w).c_str(), L"tooltips_class32") == 0) return w;
    }
    return HWND{};
  };
  e2e::MovePointer(d.CentreOf(kLabel3).x, d.CentreOf(kLabel3).y);
  HWND tip = nullptr;
  CHECK_MSG(e2e::WaitUntil([&] { return (tip = tooltipShowing()) != nullptr; }, 4000),
            "no tooltip while the mouse rests on the notice");
  if (tip) {
    e2e::SaveScreenshot(L"settings_tooltip.bmp");
    CHECK_MSG(TextOf(tip) == L"\u8457\u4F5C\u6A29", "the tooltip reads \"" + e2e::Narrow(TextOf(tip)) + "\"");  // 著作権
  }
  e2e::MovePointer(beside.x, beside.y);
  CHECK_MSG(e2e::WaitUntil([&] { return tooltipShowing() == nullptr; }, 3000), "the tooltip stays away from the notice");

  // Tab order: the author's name, the two headings, OK, and round again.
  CHECK_MSG(d.Focus() == text7, "the focus does not start on the author's name");
  const HWND order[] = {text6, text4, ok, text7};
  const char* names[] = {"Text6", "Text4", "cmdOK", "Text7"};
  for (int i = 0; i < 4; ++i) {
    e2e::PressKey(VK_TAB);
    CHECK_MSG(e2e::WaitUntil([&] { return d.Focus() == order[i]; }, 3000),
              std::string("Tab does not move the focus to ") + names[i]);
  }
  PostMessageW(d.window, WM_CLOSE, 0, 0);
  CheckEndsQuietly(d.process, "WM_CLOSE");
}

// Each way out, on a fresh dialog, started both ways the dialog is requested.
E2E_CASE(OkEnterAndCloseEachEndTheProcess) {
  enum class Way { OkClick, EnterInText, EnterOnOk, CloseButton };
  const struct {
    const wchar_t* arguments;
    Way way;
    const char* name;
  } runs[] = {
      {L"/c", Way::OkClick, "a click on OK"},
      {L"", Way::EnterInText, "Enter in a text element"},
      {L"/c", Way::EnterOnOk, "Enter on OK"},
      {L"", Way::CloseButton, "the close button"},
  };
  for (const auto& run : runs) {
    Dialog d = StartDialog(run.arguments);
    CheckWindow(d, run.name);
    HWND ok = d.Control(L"Button", L"OK");
    REQUIRE_MSG(ok, "no OK button");
    switch (run.way) {
      case Way::OkClick: {
        const RECT r = d.ControlRect(ok);
        d.Click(d.Screen((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        break;
      }
      case Way::EnterInText:
        d.Click(d.CentreOf(kText4));
        CHECK_MSG(e2e::WaitUntil([&] { return lstrcmpiW(e2e::ClassOf(d.Focus()).c_str(), L"Edit") == 0; }, 3000),
                  "a click on Text4 does not give it the focus");
        e2e::PressKey(VK_RETURN);
        break;
      case Way::EnterOnOk:
        // From the author's name: the two headings, then OK.
        for (int i = 0; i < 3; ++i) e2e::PressKey(VK_TAB);
        CHECK_MSG(e2e::WaitUntil([&] { return d.Focus() == ok; }, 3000), "three Tabs do not reach OK");
        e2e::PressKey(VK_RETURN);
        break;
      case Way::CloseButton:
        // What the title bar's close button sends.
        PostMessageW(d.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    CheckEndsQuietly(d.process, run.name);
  }
}

// Typing changes only the text element that has the focus; the dialog stays.
E2E_CASE(TypedTextStaysInItsBox) {
  Dialog d = StartDialog(L"/c");
  HWND text7 = d.Control(L"Edit", L"\uFF54\uFF41\uFF56\uFF52\uFF45\uFF4C");
  HWND text6 = d.Control(L"Edit", L"\u5236\u4F5C\u8005");
  HWND text4 = d.Control(L"Edit", L"\u4F5C\u8005\u30DB\u30FC\u30E0\u30DA\u30FC\u30B8");
  REQUIRE_MSG(text7 && text6 && text4, "the three text elements are not all there");
  d.Click(d.CentreOf(kText6));
  REQUIRE_MSG(e2e::WaitUntil([&] { return d.Focus() == text6; }, 3000), "a click on Text6 does not give it the focus");
  // Keys as a person types them: to the end of the text, three letters, one taken back, a digit.
  for (WORD key : {WORD{VK_END}, WORD{'X'}, WORD{'Y'}, WORD{'Z'}, WORD{VK_BACK}, WORD{'7'}}) e2e::PressKey(key);
  const std::wstring typed = L"\u5236\u4F5C\u8005xy7";
  CHECK_MSG(e2e::WaitUntil([&] { return TextOf(text6) == typed; }, 3000),
            "Text6 reads \"" + e2e::Narrow(TextOf(text6)) + "\"");
  CHECK_MSG(TextOf(text7) == L"\uFF54\uFF41\uFF56\uFF52\uFF45\uFF4C", "Text7 changed");
  CHECK_MSG(TextOf(text4) == L"\u4F5C\u8005\u30DB\u30FC\u30E0\u30DA\u30FC\u30B8", "Text4 changed");
  CHECK_MSG(d.process.Running() && IsWindowVisible(d.window), "the dialog went away while typing");
  PostMessageW(d.window, WM_CLOSE, 0, 0);
  CheckEndsQuietly(d.process, "WM_CLOSE");
}

// Every click on the link opens the home page through the shell's open verb; the dialog stays.
// A second start beside the dialog ends at once.
E2E_CASE(LinkOpensTheHomePageOnEveryClick) {
  OpenRecorder recorder;
  REQUIRE_MSG(recorder.Ready(), "cannot register open_recorder.exe as the https handler");
  Dialog d = StartDialog(L"/c");
  const POINT link = d.CentreOf(kLabel2);
  for (std::size_t click = 1; click <= 3; ++click) {
    d.Click(link);
    std::vector<std::string> opened;
    const bool arrived = e2e::WaitUntil([&] { return (opened = recorder.Opened()).size() >= click; }, kStartMs);
    CHECK_MSG(arrived, e2e::Format("after click %zu the handler was asked %zu times", click, opened.size()));
    if (!arrived) break;
    CHECK_MSG(opened.back() == kHomePage, "the handler was asked to open \"" + opened.back() + "\"");
    CHECK_MSG(d.process.Running() && IsWindowVisible(d.window), e2e::Format("the dialog went away after click %zu", click));
  }
  // A click beside the link opens nothing.
  d.Click(d.Screen(PxX(120), PxY(2100)));
  CHECK_MSG(!e2e::WaitUntil([&] { return recorder.Opened().size() > 3; }, 1000), "a click beside the link opened something");

  e2e::Process second = e2e::StartScr(L"/c");
  REQUIRE(second.Started());
  const e2e::QuietEnd end = e2e::WatchForQuietEnd(second, kStartMs);
  CHECK_MSG(end.ended && !end.showedAWindow, "a second start beside the dialog did not end at once");

  e2e::PressKey(VK_RETURN);
  CheckEndsQuietly(d.process, "Enter");
}

// The window's icon is the application icon, and the pointer over the link is the link
// pointer. Wine answers no WM_GETICON from another process and gives out no other process's
// cursor bitmaps, so the dialog is shown here, in this process, from toddle.scr's resources.
E2E_CASE(WindowIconAndLinkPointer) {
  const e2e::ScrResources resources;
  const HMODULE scr = resources.Module();
  REQUIRE_MSG(scr, "cannot load toddle.scr as a data file");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    toddle::win32::Win32Platform platform(GetModuleHandleW(nullptr), scr);
    toddle::program::Ddr ddr;
    e2e::MovePointer(0, 0);
    ddr.Show();
    Dialog d;
    d.window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(ddr.hWnd()));
    REQUIRE_MSG(IsWindow(d.window), "the dialog has no window");
    for (WPARAM which : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL}}) {
      const auto icon = reinterpret_cast<HICON>(SendMessageW(d.window, WM_GETICON, which, 0));
      ICONINFO info{};
      BITMAP bm{};
      const bool ok = icon && GetIconInfo(icon, &info) && info.hbmColor &&
                      GetObjectW(info.hbmColor, sizeof bm, &bm) == sizeof bm;
      CHECK_MSG(ok, e2e::Format("no %s icon on the dialog", which == ICON_BIG ? "big" : "small"));
      if (ok) {
        CHECK_MSG(info.fIcon, "the dialog's icon is a cursor");
        // The big icon is the 32x32 picture itself.
        if (which == ICON_BIG) CHECK_MSG(bm.bmWidth == 32 && bm.bmHeight == 32, e2e::Format("big icon %ldx%ld", bm.bmWidth, bm.bmHeight));
      }
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
    }

    // The link pointer: a 1-bit 32x32 cursor with its hotspot at the fingertip, 13,9. The
    // window sets it when it sees the mouse move, so each look polls.
    auto linkPointerShows = [] {
      CURSORINFO ci{};
      ci.cbSize = sizeof ci;
      ICONINFO info{};
      if (!GetCursorInfo(&ci) || !ci.hCursor || !GetIconInfo(ci.hCursor, &info)) return false;
      BITMAP mask{};
      GetObjectW(info.hbmMask, sizeof mask, &mask);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      // Without a colour bitmap the AND and XOR masks share one bitmap of double height.
      return !info.fIcon && info.xHotspot == 13 && info.yHotspot == 9 && mask.bmWidth == 32 &&
             mask.bmHeight == (info.hbmColor ? 32 : 64);
    };
    const RECT link = ClientPx(kLabel2);
    const struct {
      const char* where;
      POINT at;
      bool link;
    } looks[] = {
        {"beside the link", d.Screen(PxX(120), PxY(2100)), false},
        {"over the link", d.CentreOf(kLabel2), true},
        {"over the notice", d.CentreOf(kLabel3), false},
        {"at the link's top left", d.Screen(link.left + 1, link.top + 1), true},
        {"over a text element", d.CentreOf(kText7), false},
        {"at the link's bottom right", d.Screen(link.right - 2, link.bottom - 2), true},
        {"just below the link", d.Screen(link.left + 20, link.bottom + 3), false},
    };
    for (const auto& look : looks) {
      e2e::MovePointer(look.at.x, look.at.y);
      CHECK_MSG(e2e::WaitUntil([&] { return linkPointerShows() == look.link; }, 3000),
                std::string(look.link ? "no link pointer " : "the link pointer shows ") + look.where);
    }
    ddr.Unload();
  }
  CoUninitialize();
}

E2E_MAIN()
