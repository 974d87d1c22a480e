// blank.scr: the floor that toddle.scr's benchmarks are measured against. It is the least a
// screen saver can be, built exactly like toddle.scr: for the saver request a black,
// borderless, topmost window over the whole screen that hides the pointer and ends on a
// click, a key or the third change of the pointer position (counted as toddle.scr counts
// them, from 0,0); for the preview request a black child window of the pane that ends with
// the pane. No timer, no pictures, no text.
#include <windows.h>

#include <cwchar>

namespace {

constexpr wchar_t kClass[] = L"BlankSaver";
bool g_saver = false;
POINT g_last{0, 0};
int g_moves = 0;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (g_saver) DestroyWindow(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (g_saver) {
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (p.x != g_last.x || p.y != g_last.y) ++g_moves;
        g_last = p;
        if (g_moves > 2) DestroyWindow(hwnd);
      }
      return 0;
    case WM_DESTROY:
      if (g_saver) ShowCursor(TRUE);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The arguments after the program's path (quoted or not), as the host writes them.
const wchar_t* Arguments() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const wchar_t* args = Arguments();
  const wchar_t letter = args[0] && args[1] ? static_cast<wchar_t>(args[1] | 0x20) : L'\0';
  if (letter != L's' && letter != L'p') return 0;

  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);

  HWND window = nullptr;
  if (letter == L's') {
    g_saver = true;
    window = CreateWindowExW(WS_EX_TOPMOST, kClass, L"Blank saver", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                             instance, nullptr);
    ShowCursor(FALSE);
  } else {
    HWND pane = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(args + 2, nullptr, 10)));
    RECT r{};
    if (!GetClientRect(pane, &r)) return 0;
    window = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, r.right, r.bottom, pane, nullptr,
                             instance, nullptr);
  }
  if (!window) return 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
