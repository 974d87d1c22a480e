// lean.scr: the second floor of the benchmarks, the least an animated screen saver can be, built
// exactly like toddle.scr. For the saver request: a black, borderless, topmost window over the
// whole screen that hides the pointer; an 8-bit picture the size of a walking frame at the
// display's scale (89 x 99 design pixels: 89 x 99 at 96 DPI, 134 x 149 at 144) moves diagonally
// by the sprite's step (50 twips: 10 design pixels every three ticks) every 200 ms, turning at
// the edges; each tick invalidates the old and the new box, and one WM_PAINT fills the black
// and draws the picture with one BitBlt. Like toddle.scr it is aware of the display's scale, so
// that it draws in the display's own pixels. It ends on a click, a key or the third change of
// the pointer position, like blank.scr.
#include <windows.h>

#include <cstring>

namespace {

constexpr wchar_t kClass[] = L"LeanAnimator";
constexpr int kDesignWidth = 89, kDesignHeight = 99;
constexpr UINT_PTR kTimer = 1;
constexpr int kTwipsStep = 50, kTwipsPerInch = 1440;

POINT g_last{0, 0};
int g_moves = 0;
HDC g_pictureDc = nullptr;
int g_dpi = 96;
int g_width = kDesignWidth, g_height = kDesignHeight;  // display pixels
int g_x = 0, g_y = 0;    // twips
int g_dx = kTwipsStep, g_dy = kTwipsStep;

int ToPixels(int twips) { return MulDiv(twips, g_dpi, kTwipsPerInch); }

RECT Box() {
  const int left = ToPixels(g_x), top = ToPixels(g_y);
  return {left, top, left + g_width, top + g_height};
}

// A picture with a few colours in a 256-entry palette, as the frames are.
HBITMAP MakePicture() {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = g_width;
  info.header.biHeight = -g_height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  for (int i = 0; i < 256; ++i) info.colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 128, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    const int stride = (g_width + 3) & ~3;
    for (int y = 0; y < g_height; ++y) std::memset(static_cast<BYTE*>(bits) + y * stride, (y * 7) & 0xFF, g_width);
  }
  return dib;
}

void Step(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const RECT before = Box();
  g_x += g_dx;
  g_y += g_dy;
  if (g_x < 0 || ToPixels(g_x) + g_width > client.right) g_dx = -g_dx, g_x += 2 * g_dx;
  if (g_y < 0 || ToPixels(g_y) + g_height > client.bottom) g_dy = -g_dy, g_y += 2 * g_dy;
  const RECT after = Box();
  InvalidateRect(hwnd, &before, FALSE);
  InvalidateRect(hwnd, &after, FALSE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const RECT box = Box();
  BitBlt(dc, box.left, box.top, g_width, g_height, g_pictureDc, 0, 0, SRCCOPY);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER: Step(hwnd); return 0;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: DestroyWindow(hwnd); return 0;
    case WM_MOUSEMOVE: {
      const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (p.x != g_last.x || p.y != g_last.y) ++g_moves;
      g_last = p;
      if (g_moves > 2) DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(hwnd, kTimer);
      ShowCursor(TRUE);
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The request letter: the second character of the arguments after the program's path.
wchar_t Letter() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p[0] && p[1] ? static_cast<wchar_t>(p[1] | 0x20) : L'\0';
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (Letter() != L's') return 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  SetProcessDPIAware();
  {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi > 0) g_dpi = dpi;
  }
  g_width = MulDiv(kDesignWidth, g_dpi, 96);
  g_height = MulDiv(kDesignHeight, g_dpi, 96);
  HBITMAP picture = MakePicture();
  g_pictureDc = CreateCompatibleDC(nullptr);
  if (!picture || !g_pictureDc) return 0;
  SelectObject(g_pictureDc, picture);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  g_x = MulDiv(width / 2, kTwipsPerInch, g_dpi);
  g_y = MulDiv(height / 2, kTwipsPerInch, g_dpi);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kClass, L"Lean animator", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  ShowCursor(FALSE);
  SetTimer(window, kTimer, 200, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteDC(g_pictureDc);
  DeleteObject(picture);
  return 0;
}
