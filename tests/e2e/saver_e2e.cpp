// End-to-end: toddle.scr's saver request, run as the screen-saver host runs it. The saver
// covers the screen in black with a borderless topmost window captioned "Setting Window",
// shows the intro, ends on a click, a key or the third counted pointer movement, and refuses
// to start beside a running saver. Also checks the executable's icon and version resources
// and that every built-in picture decodes through the Win32 backend.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e.h"
#include "toddle_version.h"
#include "backends/win32/win32_picture.h"
#include "backends/win32/win32_platform.h"

namespace {

constexpr wchar_t kMarker[] = L"Setting Window";
constexpr DWORD kStartMs = 15000;  // a cold Wine start can be slow
constexpr DWORD kEndMs = 5000;

// Starts the saver with the pointer parked at 0,0 (so that the window's first mouse-move
// event, at 0,0, does not count as a change) and waits until its window is up and idle.
struct RunningSaver {
  e2e::Process process;
  HWND window = nullptr;
};

RunningSaver StartSaver(const std::wstring& arguments = L"/s") {
  e2e::MovePointer(0, 0);
  RunningSaver s;
  s.process = e2e::StartScr(arguments);
  REQUIRE_MSG(s.process.Started(), "could not start toddle.scr");
  s.window = e2e::WaitForWindow(kMarker, s.process.Id(), kStartMs);
  REQUIRE_MSG(s.window, "no visible \"Setting Window\" of the saver within the deadline");
  REQUIRE_MSG(e2e::SyncWith(s.window), "the saver does not answer messages");
  return s;
}

void CheckEndsQuietly(const e2e::Process& p, const char* after) {
  CHECK_MSG(p.WaitEnded(kEndMs), e2e::Format("the process still runs %u ms after %s", kEndMs, after));
  CHECK_MSG(p.ExitCode() == 0, e2e::Format("exit code %lu after %s", p.ExitCode(), after));
}

bool IsBlack(COLORREF c) { return c == RGB(0, 0, 0); }

}  // namespace

E2E_CASE(SaverCoversTheScreenInBlackAndShowsTheIntro) {
  // A white stand-in desktop, so that black proves the saver painted it.
  e2e::Backdrop desktop(RGB(255, 255, 255));
  RunningSaver s = StartSaver();

  const LONG style = GetWindowLongW(s.window, GWL_STYLE), exStyle = GetWindowLongW(s.window, GWL_EXSTYLE);
  CHECK_MSG((style & WS_CAPTION) == 0, e2e::Format("style 0x%08lx has a caption", style));
  CHECK_MSG((style & WS_THICKFRAME) == 0, e2e::Format("style 0x%08lx has a sizing border", style));
  CHECK_MSG((exStyle & WS_EX_TOPMOST) != 0, "the saver window is not topmost");
  CHECK_MSG((exStyle & WS_EX_APPWINDOW) == 0, "the saver window asks for a taskbar button");
  RECT r{};
  GetWindowRect(s.window, &r);
  const RECT screen = e2e::ScreenRect();
  CHECK_MSG(EqualRect(&r, &screen), "window " + e2e::Describe(r) + " is not the screen " + e2e::Describe(screen));
  CHECK_MSG(GetAncestor(s.window, GA_PARENT) == GetDesktopWindow(), "the saver window is not top-level");
  HWND owner = GetWindow(s.window, GW_OWNER);
  CHECK_MSG(owner && !IsWindowVisible(owner) && e2e::ProcessOf(owner) == s.process.Id(),
            "the saver window is not owned by a hidden window of its own process");

  // The corners are never under the title, the credit line or the sprite.
  const int w = screen.right, h = screen.bottom;
  const POINT corners[] = {{w - 3, 2}, {w - 3, h - 3}, {2, h - 3}, {w / 2, h - 3}, {w - 3, h / 2}};
  for (const POINT& p : corners) {
    COLORREF c = 0;
    const bool black = e2e::WaitUntil([&] { return IsBlack(c = e2e::ScreenPixel(p.x, p.y)); }, 3000);
    CHECK_MSG(black, e2e::Format("pixel %ld,%ld is %s, not black", p.x, p.y, e2e::DescribeColor(c).c_str()));
  }

  // The intro: within its first three seconds the title picture shows around the screen's
  // centre and the credit line at a third of its height (the sprite comes only after it).
  auto litIn = [](int left, int top, int right, int bottom, int step) {
    int lit = 0;
    for (int y = top; y < bottom; y += step) {
      for (int x = left; x < right; x += step) lit += IsBlack(e2e::ScreenPixel(x, y)) ? 0 : 1;
    }
    return lit;
  };
  int titleLit = 0, creditLit = 0;
  const bool sawIntro = e2e::WaitUntil(
      [&] {
        titleLit = litIn(w / 2 - 60, h / 2 - 60, w / 2 + 60, h / 2 + 60, 10);
        creditLit = litIn(w / 2 - 70, h / 3 - 8, w / 2 + 70, h / 3 + 8, 2);
        return titleLit > 20 && creditLit > 10;
      },
      2500);
  e2e::SaveScreenshot(L"saver_intro.bmp");
  CHECK_MSG(sawIntro, e2e::Format("no intro: %d lit samples in the title's place, %d in the credit's "
                                  "(see screenshots\\saver_intro.bmp)", titleLit, creditLit));

  // When the intro ends the credit line is wiped: its place is black again (the sprite starts
  // below it and needs seconds to get there), so hiding an element repaints where it was.
  if (sawIntro) {
    const bool wiped = e2e::WaitUntil(
        [&] { return (creditLit = litIn(w / 2 - 90, h / 3 - 16, w / 2 + 90, h / 3 + 16, 2)) == 0; }, 3500);
    if (!wiped) e2e::SaveScreenshot(L"saver_after_intro.bmp");
    CHECK_MSG(wiped, e2e::Format("%d lit samples left where the credit line was", creditLit));
  }

  // The pointer is hidden while the saver runs, where the system lets another process see it.
  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  if (GetCursorInfo(&ci)) CHECK_MSG((ci.flags & CURSOR_SHOWING) == 0, "the pointer shows over the saver");

  e2e::PressKey(VK_SPACE);
  CheckEndsQuietly(s.process, "a key");
}

E2E_CASE(SecondStartEndsAtOnceBesideARunningSaver) {
  RunningSaver first = StartSaver();
  e2e::Process second = e2e::StartScr(L"/s");
  REQUIRE(second.Started());
  const e2e::QuietEnd end = e2e::WatchForQuietEnd(second, kEndMs);
  CHECK_MSG(end.ended, "the second saver still runs");
  CHECK_MSG(!end.showedAWindow, "the second saver showed a window");
  CHECK_MSG(end.exitCode == 0, e2e::Format("the second saver's exit code is %lu", end.exitCode));
  const auto markers = e2e::TopLevelWindows(0, kMarker, false);
  CHECK_MSG(markers.size() == 1, e2e::Format("%zu windows are titled \"Setting Window\"", markers.size()));
  CHECK_MSG(first.process.Running(), "the first saver ended too");
}

// Each way of ending, on a fresh saver: input, and the window system closing its window or
// the application window that owns it.
E2E_CASE(InputOrCloseEndsTheSaver) {
  struct Way {
    const char* name;
    void (*act)(HWND saver);
  };
  const Way ways[] = {
      {"a left click", [](HWND) { e2e::ClickHere(); }},
      {"a right click", [](HWND) { e2e::ClickHere(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP); }},
      {"a middle click", [](HWND) { e2e::ClickHere(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP); }},
      {"key A", [](HWND) { e2e::PressKey('A'); }},
      {"Escape", [](HWND) { e2e::PressKey(VK_ESCAPE); }},
      {"Shift", [](HWND) { e2e::PressKey(VK_SHIFT); }},
      {"WM_CLOSE to the window", [](HWND saver) { PostMessageW(saver, WM_CLOSE, 0, 0); }},
      {"WM_CLOSE to its owner", [](HWND saver) { PostMessageW(GetWindow(saver, GW_OWNER), WM_CLOSE, 0, 0); }},
  };
  for (const Way& way : ways) {
    RunningSaver s = StartSaver();
    way.act(s.window);
    CheckEndsQuietly(s.process, way.name);
    CHECK_MSG(e2e::TopLevelWindows(0, kMarker, false).empty(), std::string("a saver window is left after ") + way.name);
  }
}

// One try of the movement rule: empty when the saver outlived two changes of position (and a
// move back to the same place) and the third one ended it; otherwise what went wrong.
std::string TryThreeMovements() {
  RunningSaver s = StartSaver();
  const POINT moves[] = {{100, 100}, {200, 150}, {300, 200}};
  // Windows keeps only the latest pointer position in a queue, so each move waits until the
  // saver is idle again (it has taken the move) before the next one.
  auto settle = [&] { WaitForInputIdle(s.process.Handle(), 1000); };
  for (int i = 0; i < 2; ++i) {
    e2e::MovePointer(moves[i].x, moves[i].y);
    if (!e2e::SyncWith(s.window)) return e2e::Format("the saver is gone after movement %d", i + 1);
    settle();
    e2e::MovePointer(moves[i].x, moves[i].y);
    e2e::SyncWith(s.window);
    settle();
  }
  // A short look that it stays: nothing it handles later could count these moves again.
  if (s.process.WaitEnded(500)) return "the saver ended after only two movements";
  e2e::MovePointer(moves[2].x, moves[2].y);
  if (!s.process.WaitEnded(kEndMs)) return "the saver still runs after the third movement";
  if (s.process.ExitCode() != 0) return e2e::Format("exit code %lu after the third movement", s.process.ExitCode());
  return "";
}

// Under Wine on a bare X server a pointer warp can now and then reach a window that has just
// been mapped as one more position change (the X and Wine views of its place differ for a
// moment), which ends the saver one movement early. The rule itself is pinned by the unit
// tests; here a try that ended early is repeated, up to three tries.
E2E_CASE(ThirdCountedPointerMovementEndsTheSaver) {
  std::string problem;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    problem = TryThreeMovements();
    if (problem.empty()) break;
    std::printf("  try %d: %s\n", attempt, problem.c_str());
  }
  CHECK_MSG(problem.empty(), problem);
}

E2E_CASE(UnknownRequestEndsSilently) {
  // A full-width "ｓ" is no "s": the command line is read as UTF-16, never best-fit mapped.
  for (const wchar_t* arguments : {L"/x", L"/1", L"-q 42", L"/\uFF53", L"/\uFF33"}) {
    e2e::Process p = e2e::StartScr(arguments);
    REQUIRE(p.Started());
    const e2e::QuietEnd end = e2e::WatchForQuietEnd(p, kStartMs);
    const std::string args = e2e::Narrow(arguments);
    CHECK_MSG(end.ended, "still running with " + args);
    CHECK_MSG(!end.showedAWindow, "a window showed for " + args);
    CHECK_MSG(end.exitCode == 0, e2e::Format("exit code %lu for %s", end.exitCode, args.c_str()));
  }
}

// The request letter is read from the arguments however the host writes the program's path.
E2E_CASE(SaverRequestSpellings) {
  const std::wstring quoted = L"\"" + e2e::ScrPath() + L"\"";
  const std::wstring lines[] = {
      quoted + L" /S",
      quoted + L" -s",
      quoted + L"   /s",
      quoted + L"/s",
      e2e::ScrPath() + L" /s",  // an unquoted path (it holds no blank)
  };
  for (const std::wstring& line : lines) {
    e2e::MovePointer(0, 0);
    e2e::Process p = e2e::Start(line);
    REQUIRE(p.Started());
    HWND w = e2e::WaitForWindow(kMarker, p.Id(), kStartMs);
    CHECK_MSG(w, "no saver window for " + e2e::Narrow(line));
    if (!w) continue;
    RECT r{};
    GetWindowRect(w, &r);
    const RECT screen = e2e::ScreenRect();
    CHECK_MSG(EqualRect(&r, &screen), "not full screen for " + e2e::Narrow(line));
    e2e::SyncWith(w);
    e2e::PressKey(VK_RETURN);
    CheckEndsQuietly(p, "Enter");
  }
}

// The executable's icon: group 1 with one 32x32 256-colour entry, icon 30001, whose image is
// toddle.ico's from offset 22; and its version block.
E2E_CASE(ExecutableIconAndVersion) {
  const e2e::ScrResources resources;
  HMODULE scr = resources.Module();
  REQUIRE_MSG(scr, "cannot load toddle.scr as a data file");
  auto bytesOf = [&](LPCWSTR name, LPCWSTR type) {
    std::vector<unsigned char> bytes;
    if (HRSRC info = FindResourceW(scr, name, type)) {
      const auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(scr, info)));
      if (p) bytes.assign(p, p + SizeofResource(scr, info));
    }
    return bytes;
  };
  const std::vector<unsigned char> group = bytesOf(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
  const unsigned char expectedGroup[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 8, 0,
                                         0xA8, 0x08, 0, 0, 0x31, 0x75};
  CHECK_MSG(group.size() == sizeof expectedGroup && std::memcmp(group.data(), expectedGroup, sizeof expectedGroup) == 0,
            e2e::Format("icon group 1 has %zu bytes, not the expected entry", group.size()));
  const std::vector<unsigned char> image = bytesOf(MAKEINTRESOURCEW(30001), MAKEINTRESOURCEW(3));
  const std::vector<unsigned char> file = bytesOf(L"TODDLE.ICO", MAKEINTRESOURCEW(10));
  CHECK_MSG(image.size() == 2216, e2e::Format("icon 30001 has %zu bytes", image.size()));
  CHECK_MSG(file.size() == 22 + 2216 && image.size() == 2216 && std::memcmp(file.data() + 22, image.data(), 2216) == 0,
            "icon 30001 is not toddle.ico's image");
  HICON icon = LoadIconW(scr, MAKEINTRESOURCEW(1));
  CHECK_MSG(icon != nullptr, "the icon group does not load as an icon");

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(e2e::ScrPath().c_str(), &ignored);
  REQUIRE_MSG(size > 0, "no version block");
  std::vector<unsigned char> block(size);
  REQUIRE(GetFileVersionInfoW(e2e::ScrPath().c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed);
  // VERSION's parts as numbers, the fourth 0.
  const DWORD ms = (TODDLE_VERSION_MAJOR << 16) | TODDLE_VERSION_MINOR, ls = TODDLE_VERSION_BUILD << 16;
  CHECK(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls);
  CHECK(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls);
  WORD* translation = nullptr;
  REQUIRE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  CHECK_MSG(len >= 4 && translation[0] == 0x411 && translation[1] == 1200,
            e2e::Format("translation %04x %u", translation[0], translation[1]));
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {
      {L"FileDescription", L"\u30B9\u30AF\u30EA\u30FC\u30F3\u30BB\u30FC\u30D0\u30FC"},  // スクリーンセーバー
      {L"FileVersion", L"" TODDLE_VERSION},
      {L"ProductVersion", L"" TODDLE_VERSION},
      {L"ProductName", L"Toddle"},
      {L"OriginalFilename", L"toddle.scr"},
  };
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + s.key;
    const bool found = VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &len) && value;
    CHECK_MSG(found && std::wstring(value) == s.value,
              e2e::Narrow(s.key) + " is \"" + (found ? e2e::Narrow(value) : std::string("(none)")) + "\"");
  }
}

// Every picture the windows use is built in and decodes through the backend to its file's
// size; the icon and the link pointer become real icon and cursor handles.
E2E_CASE(BuiltInPicturesDecode) {
  const e2e::ScrResources resources;
  HMODULE scr = resources.Module();
  REQUIRE_MSG(scr, "cannot load toddle.scr as a data file");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    toddle::win32::Win32Platform platform(GetModuleHandleW(nullptr), scr);
    const struct {
      const char* file;
      int width, height;  // 0: any size
    } pictures[] = {
        {"walk1.bmp", 89, 99},   {"walk2.bmp", 89, 99},   {"walk3.bmp", 89, 99},  {"walk4.bmp", 89, 99},
        {"walk5.bmp", 89, 99},   {"walk6.bmp", 89, 99},   {"walk7.bmp", 89, 99},  {"walk8.bmp", 89, 99},
        {"walk9.bmp", 89, 99},   {"walk10.bmp", 89, 99},  {"walk11.bmp", 89, 99}, {"walk12.bmp", 89, 99},
        {"walk13.bmp", 0, 0},    {"walk14.bmp", 0, 0},    {"walk15.bmp", 0, 0},   {"walk16.bmp", 0, 0},
        {"BYE1.bmp", 0, 0},      {"BYE2.bmp", 0, 0},      {"BYE3.bmp", 0, 0},     {"title.gif", 0, 0},
        {"preview.gif", 216, 170}, {"toddle.ico", 32, 32}, {"link.cur", 32, 32},
    };
    for (const auto& p : pictures) {
      const toddle::model::PicturePtr picture = platform.LoadPicture(p.file);
      CHECK_MSG(picture != nullptr, std::string(p.file) + " is not built in or does not decode");
      if (!picture) continue;
      if (p.width) {
        CHECK_MSG(picture->WidthPx() == p.width && picture->HeightPx() == p.height,
                  e2e::Format("%s is %dx%d", p.file, picture->WidthPx(), picture->HeightPx()));
      }
    }
    CHECK_MSG(platform.LoadPicture("missing.bmp") == nullptr, "a picture that is not built in loads");

    const auto icon = std::dynamic_pointer_cast<const toddle::win32::Win32Picture>(platform.LoadPicture("toddle.ico"));
    CHECK_MSG(icon && icon->BigIcon() && icon->SmallIcon(), "toddle.ico gives no icon handles");
    const auto link = std::dynamic_pointer_cast<const toddle::win32::Win32Picture>(platform.LoadPicture("link.cur"));
    ICONINFO info{};
    const bool isCursor = link && link->CursorHandle() && GetIconInfo(link->CursorHandle(), &info);
    CHECK_MSG(isCursor, "link.cur gives no cursor handle");
    if (isCursor) {
      CHECK_MSG(!info.fIcon && info.xHotspot == 13 && info.yHotspot == 9,
                e2e::Format("link.cur: icon %d, hotspot %lu,%lu", info.fIcon, info.xHotspot, info.yHotspot));
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
    }
  }
  CoUninitialize();
}

// Each picture is built in byte for byte as committed: a resource of type RCDATA named after
// the file's upper-cased name.
E2E_CASE(BuiltInPicturesAreTheCommittedFiles) {
  const e2e::ScrResources resources;
  HMODULE scr = resources.Module();
  REQUIRE_MSG(scr, "cannot load toddle.scr as a data file");
  const char* files[] = {"walk1.bmp",  "walk2.bmp",  "walk3.bmp",  "walk4.bmp",   "walk5.bmp",  "walk6.bmp",
                         "walk7.bmp",  "walk8.bmp",  "walk9.bmp",  "walk10.bmp",  "walk11.bmp", "walk12.bmp",
                         "walk13.bmp", "walk14.bmp", "walk15.bmp", "walk16.bmp",  "BYE1.bmp",   "BYE2.bmp",
                         "BYE3.bmp",   "title.gif",  "preview.gif", "toddle.ico", "link.cur"};
  for (const char* file : files) {
    std::string name = file;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<unsigned char> built;
    if (HRSRC info = FindResourceA(scr, name.c_str(), MAKEINTRESOURCEA(10))) {
      const auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(scr, info)));
      if (p) built.assign(p, p + SizeofResource(scr, info));
    }
    std::vector<unsigned char> committed;
    if (FILE* f = std::fopen((std::string(TODDLE_SOURCE_PICTURES) + "/" + file).c_str(), "rb")) {
      unsigned char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) committed.insert(committed.end(), buffer, buffer + n);
      std::fclose(f);
    }
    REQUIRE_MSG(!committed.empty(), std::string("cannot read the committed ") + file);
    CHECK_MSG(built == committed, e2e::Format("%s: built in %zu bytes, committed %zu, or they differ", file,
                                              built.size(), committed.size()));
  }
}

E2E_MAIN()
