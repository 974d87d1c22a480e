// Reads another program's dialog for the installer's test: waits for a visible top-level window
// of the given title, prints the text of each of its child windows (the message, the buttons)
// as UTF-8 lines, then closes it as a click on OK would.
//   usage: dialog_text.exe TITLE TIMEOUT_MS      exit 0 when it found and closed one, 1 if not
// Another process's controls keep their text to themselves from GetWindowTextW, so each is
// asked with WM_GETTEXT, with a timeout so that a hung owner cannot hang the test.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND w, LPARAM p) {
  auto* search = reinterpret_cast<Search*>(p);
  wchar_t title[256] = {};
  GetWindowTextW(w, title, 256);
  if (IsWindowVisible(w) && std::wstring(title) == search->title) {
    search->found = w;
    return FALSE;
  }
  return TRUE;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  wchar_t text[1024] = {};
  DWORD_PTR length = 0;
  if (SendMessageTimeoutW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &length) &&
      length > 0) {
    std::printf("%s\n", Utf8(std::wstring(text, length)).c_str());
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: dialog_text.exe TITLE TIMEOUT_MS\n");
    return 2;
  }
  Search search{argv[1], nullptr};
  const DWORD timeout = static_cast<DWORD>(_wtoi(argv[2]));
  const DWORD start = GetTickCount();
  while (!search.found && GetTickCount() - start < timeout) {
    EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(100);
  }
  if (!search.found) {
    std::printf("no window titled \"%s\" within %lu ms\n", Utf8(argv[1]).c_str(), timeout);
    return 1;
  }
  EnumChildWindows(search.found, PrintText, 0);
  std::fflush(stdout);
  PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  return 0;
}
