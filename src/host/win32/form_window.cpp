// A form's native window: building it from the loaded form, painting, input and timers.
#include "host/win32/form_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "host/element.h"
#include "host/win32/text.h"
#include "host/win32/win32_picture.h"
#include "host/win32/win32_platform.h"

namespace toddle::win32 {
namespace {

using host::Element;
using host::ElementKind;
using host::FormBorder;

constexpr wchar_t kFormClass[] = L"ToddleForm";
// A timer's id is this base plus the element's index; OnTimer and OnDestroy subtract it again.
// Example: element 7 runs as timer id 8, and id 0 is never used.
constexpr UINT_PTR kTimerIdBase = 1;
// A control's id is this base plus its element's index. Example: element 3 is control 1003, which
// OnCommand, OnControlColor and OnGetDefId turn back into 3.
constexpr int kControlIdBase = 1000;
// The face of elements whose font names none: the Japanese system's dialog font.
constexpr wchar_t kDefaultFace[] = L"MS UI Gothic";

// Japanese faces in order of preference, for a named face that is not installed: Windows' own
// Japanese fonts, then those common on other systems. All of them carry Latin letters too,
// which the font mapper's own pick for the Shift-JIS character set may lack.
constexpr const wchar_t* kJapaneseFallbacks[] = {
    L"MS PGothic", L"MS UI Gothic", L"Yu Gothic UI",     L"Meiryo UI",  L"MS Gothic",
    L"IPAPGothic", L"IPAGothic",    L"Noto Sans CJK JP", L"VL PGothic", L"TakaoPGothic",
};

bool FaceInstalled(const std::wstring& face, BYTE charset) {
  LOGFONTW query{};
  query.lfCharSet = charset;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  const WindowDc screen(nullptr);
  // Enumerates the families that match both the name and the character set.
  EnumFontFamiliesExW(
      screen.Get(), &query,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        // One match is enough, so returning 0 stops the enumeration there.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The face itself when it is installed; otherwise the first installed Japanese face, since
// every text the program shows is Japanese or plain ASCII.
std::wstring InstalledFace(const std::wstring& face, BYTE charset) {
  // The named face is looked up in the element's own character set, while every fallback is looked
  // up in Shift-JIS.
  if (FaceInstalled(face, charset)) return face;
  for (const wchar_t* fallback : kJapaneseFallbacks) {
    if (FaceInstalled(fallback, SHIFTJIS_CHARSET)) return fallback;
  }
  return face;  // the font mapper chooses
}

COLORREF ToColorRef(const host::Rgb& c) { return RGB(c.r, c.g, c.b); }

std::int16_t ShiftState() {
  std::int16_t s = 0;
  // GetKeyState is negative while a key is down. The bits are 1 for Shift, 2 for Control and 4 for
  // Alt, so Control+Shift gives 3.
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
}

bool Intersects(const RECT& a, const RECT& b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != FALSE;
}

}  // namespace

// --- Class and life -------------------------------------------------------------------------

void FormWindow::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &FormWindow::WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  wc.lpszClassName = kFormClass;  // no background brush: the paint routine covers everything
  RegisterClassExW(&wc);
}

void FormWindow::UnregisterWindowClass(HINSTANCE instance) { UnregisterClassW(kFormClass, instance); }

FormWindow::FormWindow(Win32Platform& platform, host::Form& form) : platform_(platform), form_(form) {}

FormWindow* FormWindow::Create(Win32Platform& platform, host::Form& form, HWND owner) {
  // The object is made before its window and handed to WndProc through the creation parameter.
  // From then on the window owns it and deletes it at WM_NCDESTROY.
  auto* self = new FormWindow(platform, form);
  const host::FormSpec& spec = form.Spec();
  // Only a borderless, maximized form covers the whole screen.
  self->fullScreen_ = spec.border == FormBorder::None && spec.maximized;
  if (spec.border == FormBorder::None) {
    self->style_ = WS_POPUP;
  } else {
    self->style_ = WS_CAPTION | WS_THICKFRAME;
    if (spec.systemMenu) self->style_ |= WS_SYSMENU;
    if (spec.minMaxButtons) self->style_ |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  }
  // WS_CLIPCHILDREN keeps the form's own painting out of its child controls' areas.
  self->style_ |= WS_CLIPCHILDREN;
  if (spec.taskbarButton) self->exStyle_ |= WS_EX_APPWINDOW;
  if (self->fullScreen_) self->exStyle_ |= WS_EX_TOPMOST;  // a screen saver stays above all

  // WindowRectFor reads style_ and exStyle_, so they are set above before the rectangle is
  // computed.
  const RECT r = self->WindowRectFor(form.Bounds(), spec.placedBySystem);
  // A borderless form is always placed at its stored position, even when the system is asked to
  // place it.
  const bool systemPlaces = spec.placedBySystem && spec.border != FormBorder::None;
  self->caption_ = Widen(form.Caption());
  // Records the bounds the window shows, so FormChanged can skip a change that leaves them as they
  // are.
  self->appliedBounds_ = form.Bounds();
  // `self` rides along as the creation parameter. WndProc sets hwnd_ at WM_NCCREATE, before this
  // call returns.
  CreateWindowExW(self->exStyle_, kFormClass, self->caption_.c_str(), self->style_,
                  systemPlaces ? CW_USEDEFAULT : r.left, systemPlaces ? CW_USEDEFAULT : r.top,
                  r.right - r.left, r.bottom - r.top, owner, nullptr, platform.Instance(), self);
  if (!self->hwnd_) {
    delete self;
    return nullptr;
  }
  // Controls, tips and timers all need hwnd_. Tips come after controls because a control's tip is
  // keyed by the control's handle.
  self->CreateControls();
  self->CreateTooltips();
  self->StartTimers();
  // Icons are set only from a Win32Picture, and big and small each only when present.
  if (const auto* icon = dynamic_cast<const Win32Picture*>(form.Icon().get())) {
    if (icon->BigIcon()) SendMessageW(self->hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon->BigIcon()));
    if (icon->SmallIcon()) {
      SendMessageW(self->hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon->SmallIcon()));
    }
  }
  return self;
}

void FormWindow::Show() {
  if (fullScreen_) {
    // Position and size are set on the screen each time it is shown, together with the topmost
    // place.
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW);
  } else {
    ShowWindow(hwnd_, SW_SHOW);
  }
  // A child window (the preview inside its pane) never takes the foreground.
  if (!(GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD)) {
    SetForegroundWindow(hwnd_);
    // Without any tab stop the form itself takes the focus, so keys reach OnKeyDown.
    if (HWND first = FirstTabStop()) {
      SetFocus(first);
    } else {
      SetFocus(hwnd_);
    }
  }
  // Paints at once rather than at the next pass of the message loop.
  UpdateWindow(hwnd_);
}

void FormWindow::Destroy() {
  // Either flag means DestroyWindow has already been called or is running, so a second call is
  // skipped.
  if (destroyedFromOutside_ || destroying_) return;  // already on its way
  destroying_ = true;
  DestroyWindow(hwnd_);  // deletes this at WM_NCDESTROY
}

// --- Window procedure -----------------------------------------------------------------------

LRESULT CALLBACK FormWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Until WM_NCCREATE the user data is 0, so messages before it take the DefWindowProc path below.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Cleared before the delete, so any message after this point finds no object and goes to
    // DefWindowProc.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // `self` may be gone once HandleMessage returns (a handler unloaded the form).
  return self->HandleMessage(msg, wParam, lParam);
}

LRESULT FormWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: OnPaint(); return 0;
    case WM_PRINTCLIENT: OnPrintClient(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ERASEBKGND: return 1;  // the paint routine covers every pixel
    case WM_KEYDOWN: OnKeyDown(wParam); return 0;
    // Returns DefWindowProc's answer, so the system keeps handling its keys.
    case WM_SYSKEYDOWN: return OnSysKeyDown(wParam, lParam);
    case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: OnButtonUp(msg, lParam); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_COMMAND: OnCommand(wParam, lParam); return 0;
    case DM_GETDEFID: return OnGetDefId();
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
      // TRUE keeps DefWindowProc from setting the class cursor. Otherwise the message falls
      // through to it.
      if (OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
      break;
    // Falls through to DefWindowProc, whose activation handling moves the focus to the window;
    // that WM_SETFOCUS then reaches OnSetFocus.
    case WM_ACTIVATE: OnActivate(wParam); break;
    case WM_SETFOCUS: OnSetFocus(); return 0;
    case WM_DISPLAYCHANGE: OnDisplayChange(); break;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// --- Building -------------------------------------------------------------------------------

bool FormWindow::IsWindowless(const Element& e) const {
  // Windowless elements are painted by the form itself in Paint, and every other kind gets a child
  // control.
  switch (e.Kind()) {
    case ElementKind::Picture:
    case ElementKind::Label: return true;
    case ElementKind::Text: return !e.Spec().enabled;  // a disabled text element never takes the focus
    default: return false;
  }
}

void FormWindow::CreateControls() {
  // One entry per element, indexed like the form, whether or not the element gets a control.
  natives_.resize(form_.ElementCount());
  // Frames first, so they lie beneath the controls they hold; then the controls in tab
  // order, which is the z-order the dialog navigation follows.
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    if (form_.At(i).Kind() == ElementKind::Frame) order.push_back(i);
  }
  std::vector<int> controls;
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    if (!IsWindowless(e) && e.Kind() != ElementKind::Frame && e.Kind() != ElementKind::Timer) controls.push_back(i);
  }
  // A stable sort keeps stored order among equal tab indexes. Example: elements 4, 5 and 6 with
  // tab indexes 2, 0 and 2 are created as 5, 4, 6.
  std::stable_sort(controls.begin(), controls.end(),
                   [&](int a, int b) { return form_.At(a).Spec().tabIndex < form_.At(b).Spec().tabIndex; });
  order.insert(order.end(), controls.begin(), controls.end());
  for (int i : order) CreateControl(i);
}

void FormWindow::CreateControl(int index) {
  const Element& e = form_.At(index);
  const host::ElementSpec& spec = e.Spec();
  // A hidden element, or one inside a hidden container, gets its control created hidden.
  DWORD style = WS_CHILD | (e.EffectivelyVisible() ? WS_VISIBLE : 0);
  DWORD exStyle = 0;
  const wchar_t* cls = L"BUTTON";
  switch (e.Kind()) {
    case ElementKind::Text:
      cls = L"EDIT";
      // ES_AUTOHSCROLL lets typed text run past the box's right edge instead of stopping there.
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      if (spec.locked) style |= ES_READONLY;
      if (spec.border) style |= WS_BORDER;
      if (spec.alignment == host::Alignment::Center) style |= ES_CENTER;
      if (spec.alignment == host::Alignment::Right) style |= ES_RIGHT;
      break;
    case ElementKind::Button:
      style |= WS_TABSTOP | (spec.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ElementKind::Frame:
      style |= BS_GROUPBOX;
      exStyle |= WS_EX_TRANSPARENT;  // the form paints the windowless elements inside it
      break;
    // Pictures, labels and timers have no control.
    default: return;
  }
  if (!spec.enabled) style |= WS_DISABLED;
  const RECT r = PixelRect(e.FormBounds());
  // For a child window the menu argument carries its control id, which is the base plus the
  // element index.
  HWND control = CreateWindowExW(exStyle, cls, Widen(e.Text()).c_str(), style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlIdBase + index)),
                                 platform_.Instance(), nullptr);
  natives_[static_cast<std::size_t>(index)].control = control;
  // FALSE asks the control for no redraw while the font is set.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(index)), FALSE);
}

void FormWindow::CreateTooltips() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    if (form_.At(i).Spec().toolTip.empty()) continue;
    // The tip window is made only when the first element with a tip is met. If it cannot be made,
    // no element gets a tip.
    if (!tooltip_) {
      tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                 platform_.Instance(), nullptr);
      if (!tooltip_) return;
    }
    const std::wstring text = Widen(form_.At(i).Spec().toolTip);
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_SUBCLASS lets the tip window watch the mouse messages of the tool's window itself.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = static_cast<UINT_PTR>(i);
    // A hidden element gets an empty rectangle, so its tip can never show.
    ti.rect = form_.At(i).EffectivelyVisible() ? PixelRect(form_.At(i).FormBounds()) : RECT{};
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // A control's tool is keyed by the control's handle and covers the whole control. A windowless
    // element's tool is keyed by its index and covers its box.
    if (HWND control = natives_[static_cast<std::size_t>(i)].control) {
      ti.uFlags |= TTF_IDISHWND;
      ti.uId = reinterpret_cast<UINT_PTR>(control);
    }
    // Whether the tool was added is recorded per element; SyncTool moves only tools that exist.
    natives_[static_cast<std::size_t>(i)].tool =
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != FALSE;
  }
}

void FormWindow::StartTimers() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    // A zero or negative interval starts no timer.
    if (e.Kind() == ElementKind::Timer && e.Spec().interval > 0) {
      SetTimer(hwnd_, kTimerIdBase + static_cast<UINT_PTR>(i), static_cast<UINT>(e.Spec().interval), nullptr);
    }
  }
}

Font FormWindow::MakeFont(const host::FontSpec& spec, bool useDefaultFace) {
  // Example: 15 twips per pixel gives 1440 / 15 = 96 dots per inch.
  const float dpi = 1440.0f / platform_.Screen().twipsPerPixelY;
  // A negative height asks for a character height in pixels. Example: 9 points at 96 dpi gives 9 *
  // 96 / 72 = 12, so -12.
  const int height = -static_cast<int>(std::lround(spec.points * dpi / 72.0f));
  const std::wstring face =
      InstalledFace(useDefaultFace ? std::wstring(kDefaultFace) : Widen(spec.face), static_cast<BYTE>(spec.charset));
  return Font(CreateFontW(height, 0, 0, 0, spec.weight, FALSE, spec.underline ? TRUE : FALSE, FALSE,
                          static_cast<DWORD>(spec.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

HFONT FormWindow::FontOf(int index) {
  Native& n = natives_[static_cast<std::size_t>(index)];
  const host::FontSpec& spec = form_.At(index).Spec().font;
  // A named face gets a font of its own, made at first use and kept in the element's entry.
  if (!spec.face.empty()) {
    if (!n.font) n.font = MakeFont(spec, false);
    return n.font.Get();
  }
  // The default font is made once and shared by every element that asks nothing else of it.
  if (!defaultFont_) defaultFont_ = MakeFont(host::FontSpec{}, true);
  // A named size or weight without a face still applies to the default face.
  const host::FontSpec plain{};
  // Only size, weight and underline are compared with the default spec. Any difference gets an
  // element font on the default face.
  if (spec.points != plain.points || spec.weight != plain.weight || spec.underline != plain.underline) {
    if (!n.font) n.font = MakeFont(spec, true);
    return n.font.Get();
  }
  return defaultFont_.Get();
}

// --- Geometry -------------------------------------------------------------------------------

RECT FormWindow::PixelRect(const host::RectF& twips) const {
  const host::ScreenMetrics s = platform_.Screen();
  const host::RectPx px = host::ToPixels(twips, s.twipsPerPixelX, s.twipsPerPixelY);
  // The rectangle runs from the pixel origin, with a negative width or height taken as 0.
  return {px.left, px.top, px.left + std::max(0, px.width), px.top + std::max(0, px.height)};
}

RECT FormWindow::WindowRectFor(const host::RectF& bounds, bool placedBySystem) const {
  // A full-screen form ignores its stored bounds.
  if (fullScreen_) return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT r = PixelRect(bounds);
  if (form_.Spec().border != FormBorder::None) {
    // The stored size is the client area's.
    AdjustWindowRectEx(&r, style_, FALSE, exStyle_);
    // When the system places the window only the size matters, so the rectangle is moved to start
    // at 0, 0.
    if (placedBySystem) OffsetRect(&r, -r.left, -r.top);
  }
  return r;
}

void FormWindow::FormChanged() {
  const std::wstring caption = Widen(form_.Caption());
  if (caption != caption_) {
    caption_ = caption;
    SetWindowTextW(hwnd_, caption_.c_str());
  }
  // A full-screen window keeps covering the screen whatever the bounds say.
  if (fullScreen_ || form_.Bounds() == appliedBounds_) return;
  const host::RectF& b = form_.Bounds();
  const bool moved = b.left != appliedBounds_.left || b.top != appliedBounds_.top;
  const bool sized = b.width != appliedBounds_.width || b.height != appliedBounds_.height;
  appliedBounds_ = b;
  // Position values count from the parent's client area once the window is a child, which is
  // what SetWindowPos takes for a child window.
  const RECT r = WindowRectFor(b, false);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // A change of position alone leaves the size untouched, and a change of size alone leaves the
  // position untouched.
  if (!moved) flags |= SWP_NOMOVE;
  if (!sized) flags |= SWP_NOSIZE;
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void FormWindow::Invalidate(const host::RectF& twips) {
  const RECT r = PixelRect(twips);
  // An empty rectangle asks for no redraw. RDW_ALLCHILDREN also repaints controls lying over the
  // area.
  if (r.right > r.left && r.bottom > r.top) {
    RedrawWindow(hwnd_, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
}

void FormWindow::ElementChanged(Element& element, const host::RectF& before, bool wasShowing) {
  const int index = element.Index();
  if (element.Kind() == ElementKind::Timer) return;
  if (IsWindowless(element)) {
    // The old box is repainted so the element's old pixels go. The new box is repainted when it
    // shows and either has just appeared or has moved or resized.
    if (wasShowing) Invalidate(before);
    if (element.EffectivelyVisible() && (!wasShowing || element.FormBounds() != before)) {
      Invalidate(element.FormBounds());
    }
    // The element's tip rectangle follows its new box, or becomes empty when it is hidden.
    SyncTool(index);
    return;
  }
  SyncControl(index);
  if (element.Kind() == ElementKind::Frame) {
    // What a frame holds moves and shows with it.
    if (wasShowing) Invalidate(before);
    if (element.EffectivelyVisible()) Invalidate(element.FormBounds());
    for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
      // Walks up each element's chain of containers until one is below 0. So an element inside a
      // frame that sits inside this frame is synced too.
      for (int c = form_.At(i).Spec().container; c >= 0; c = form_.At(c).Spec().container) {
        if (c == index) {
          SyncControl(i);
          SyncTool(i);
          break;
        }
      }
    }
  }
}

void FormWindow::SyncControl(int index) {
  HWND control = natives_[static_cast<std::size_t>(index)].control;
  if (!control) return;
  const Element& e = form_.At(index);
  const RECT r = PixelRect(e.FormBounds());
  SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  const std::wstring text = Widen(e.Text());
  // The buffer has room for the terminating null. The resize then keeps only the characters
  // actually copied.
  std::wstring current(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  current.resize(static_cast<std::size_t>(GetWindowTextW(control, current.data(), static_cast<int>(current.size()))));
  // Text is set only when it differs from what the control already shows.
  if (current != text) SetWindowTextW(control, text.c_str());
  // SW_SHOWNA shows the control without activating it.
  ShowWindow(control, e.EffectivelyVisible() ? SW_SHOWNA : SW_HIDE);
}

void FormWindow::SyncTool(int index) {
  Native& n = natives_[static_cast<std::size_t>(index)];
  // Only windowless elements with a tool are moved here, because a control's tool follows its own
  // window.
  if (!n.tool || n.control) return;
  const Element& e = form_.At(index);
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = hwnd_;
  ti.uId = static_cast<UINT_PTR>(index);
  ti.rect = e.EffectivelyVisible() ? PixelRect(e.FormBounds()) : RECT{};
  SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// --- Painting -------------------------------------------------------------------------------

void FormWindow::OnPaint() {
  PaintDc dc(hwnd_);
  Paint(dc.Get(), dc.Rect());
}

// WM_PRINTCLIENT asks for the whole client area to be drawn into the given device context.
void FormWindow::OnPrintClient(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  Paint(dc, client);
}

// Draws the background and every showing windowless element into a memory bitmap the size of
// `area`, in stored order, then copies it to the target in one step.
void FormWindow::Paint(HDC target, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  MemoryDc buffer(CreateCompatibleDC(target));
  Bitmap pixels(CreateCompatibleBitmap(target, width, height));
  if (!buffer || !pixels) return;
  SelectedObject selectPixels(buffer.Get(), pixels.Get());
  // Shifting the origin lets client coordinates draw straight into the buffer. Example: with
  // area.left = 100, client x = 100 lands at buffer x = 0.
  SetViewportOrgEx(buffer.Get(), -area.left, -area.top, nullptr);

  // The form's background goes down first, and elements are drawn over it.
  FillRect(buffer.Get(), &area, BrushFor(ToColorRef(form_.Spec().backColor)));
  MemoryDc pictureDc(CreateCompatibleDC(target));
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    if (!IsWindowless(e) || !e.EffectivelyVisible()) continue;
    const RECT box = PixelRect(e.FormBounds());
    // Empty boxes and boxes outside the area are skipped before any drawing.
    if (box.right <= box.left || box.bottom <= box.top || !Intersects(box, area)) continue;
    DrawElement(buffer.Get(), pictureDc.Get(), e, box);
  }
  // The source coordinates go through the buffer's shifted origin, so they read the buffer from
  // its top-left pixel.
  BitBlt(target, area.left, area.top, width, height, buffer.Get(), area.left, area.top, SRCCOPY);
}

void FormWindow::DrawElement(HDC dc, HDC pictureDc, const Element& e, const RECT& box) {
  SavedDcState saved(dc);
  // The element's box clips everything drawn for it, including a text that is too long or a
  // picture that is too big.
  IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  switch (e.Kind()) {
    case ElementKind::Picture: DrawPicture(dc, pictureDc, e, box); break;
    case ElementKind::Text: DrawText(dc, e, box, true); break;
    case ElementKind::Label: DrawText(dc, e, box, false); break;
    default: break;
  }
}

void FormWindow::DrawPicture(HDC dc, HDC pictureDc, const Element& e, const RECT& box) {
  const auto* picture = dynamic_cast<const Win32Picture*>(e.Picture().get());
  if (!picture || !picture->Dib()) return;  // no picture draws nothing
  SelectedObject select(pictureDc, picture->Dib());
  const int pw = picture->WidthPx(), ph = picture->HeightPx();
  if (e.Stretch()) {
    SetStretchBltMode(dc, HALFTONE);
    // After switching to HALFTONE the brush origin must be set again before stretching.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, pictureDc, 0, 0, pw, ph, SRCCOPY);
  } else {
    // At its own size; the element's box clips it.
    BitBlt(dc, box.left, box.top, pw, ph, pictureDc, 0, 0, SRCCOPY);
  }
}

void FormWindow::DrawText(HDC dc, const Element& e, const RECT& box, bool edit) {
  RECT r = box;
  FillRect(dc, &r, BrushFor(BackColor(e)));
  if (edit && e.Spec().border) {
    // A flat single line in the text colour: on the saver's black a sunken 3D edge would
    // read as a grey box and take two more pixels from the text.
    FrameRect(dc, &r, BrushFor(ForeColor(e)));
    InflateRect(&r, -1, -1);
  }
  // An edit's text sits one pixel in from its edge, or two with a border. Example: a box 100
  // pixels wide leaves 96 for text when bordered.
  if (edit) InflateRect(&r, -1, -1);
  SelectedObject font(dc, FontOf(e.Index()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ForeColor(e));
  UINT format = DT_NOPREFIX;
  // Text elements show one line as an edit control does, while labels wrap at word breaks.
  format |= edit ? (DT_SINGLELINE | DT_EDITCONTROL) : DT_WORDBREAK;
  switch (e.Spec().alignment) {
    case host::Alignment::Left: format |= DT_LEFT; break;
    case host::Alignment::Center: format |= DT_CENTER; break;
    case host::Alignment::Right: format |= DT_RIGHT; break;
  }
  const std::wstring text = Widen(e.Text());
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

COLORREF FormWindow::BackColor(const Element& e) const {
  if (e.Spec().hasBackColor) return ToColorRef(e.Spec().backColor);
  switch (e.Kind()) {
    case ElementKind::Text: return GetSysColor(COLOR_WINDOW);
    case ElementKind::Button: return GetSysColor(COLOR_BTNFACE);
    default: return ToColorRef(form_.Spec().backColor);  // labels and frames take the form's
  }
}

COLORREF FormWindow::ForeColor(const Element& e) const {
  if (e.Spec().hasForeColor) return ToColorRef(e.Spec().foreColor);
  return GetSysColor(e.Kind() == ElementKind::Button ? COLOR_BTNTEXT : COLOR_WINDOWTEXT);
}

HBRUSH FormWindow::BrushFor(COLORREF color) {
  auto it = brushes_.find(color);
  // Brushes are cached by colour, so each colour is created once and kept for the window's life.
  if (it == brushes_.end()) it = brushes_.emplace(color, Brush(CreateSolidBrush(color))).first;
  return it->second.Get();
}

LRESULT FormWindow::OnControlColor(HDC dc, HWND control) {
  // The control id turns back into an element index. An id outside the form's range goes to the
  // default handling.
  const int index = GetDlgCtrlID(control) - kControlIdBase;
  if (index < 0 || index >= static_cast<int>(form_.ElementCount())) {
    return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  }
  const Element& e = form_.At(index);
  const COLORREF back = BackColor(e);
  SetTextColor(dc, ForeColor(e));
  SetBkColor(dc, back);
  // The returned brush paints the control's background in the same colour as the text background.
  return reinterpret_cast<LRESULT>(BrushFor(back));
}

// --- Input ----------------------------------------------------------------------------------

void FormWindow::OnKeyDown(WPARAM key) {
  form_.RaiseKeyDown({static_cast<std::int16_t>(key), ShiftState()});
}

LRESULT FormWindow::OnSysKeyDown(WPARAM key, LPARAM lParam) {
  // A key handler may unload the form and delete this object, so the handle is copied first and
  // checked with IsWindow afterwards.
  const HWND hwnd = hwnd_;
  form_.RaiseKeyDown({static_cast<std::int16_t>(key), ShiftState()});
  // The system keys (Alt+F4, the menu key) keep working while the window is still there.
  return IsWindow(hwnd) ? DefWindowProcW(hwnd, WM_SYSKEYDOWN, key, lParam) : 0;
}

void FormWindow::OnMouseMove(WPARAM flags, LPARAM position) {
  const host::ScreenMetrics s = platform_.Screen();
  host::MouseEvent e;
  if (flags & MK_LBUTTON) e.button |= 1;
  if (flags & MK_RBUTTON) e.button |= 2;
  if (flags & MK_MBUTTON) e.button |= 4;
  if (flags & MK_SHIFT) e.shift |= 1;
  if (flags & MK_CONTROL) e.shift |= 2;
  if (GetKeyState(VK_MENU) < 0) e.shift |= 4;
  // Pixels become twips. Example: x = 10 at 15 twips per pixel gives 150.
  e.x = static_cast<float>(GET_X_LPARAM(position)) * s.twipsPerPixelX;
  e.y = static_cast<float>(GET_Y_LPARAM(position)) * s.twipsPerPixelY;
  form_.RaiseMouseMove(e);
}

int FormWindow::HitLabel(POINT client, bool needPointer) const {
  // The topmost (last drawn) label under the point.
  for (int i = static_cast<int>(form_.ElementCount()) - 1; i >= 0; --i) {
    const Element& e = form_.At(i);
    if (e.Kind() != ElementKind::Label || !e.EffectivelyVisible()) continue;
    if (needPointer && !e.MouseIcon()) continue;
    const RECT r = PixelRect(e.FormBounds());
    if (PtInRect(&r, client)) return i;
  }
  return -1;
}

void FormWindow::OnButtonUp(UINT msg, LPARAM position) {
  const POINT p{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  RECT client;
  GetClientRect(hwnd_, &client);
  // A release outside the client area raises nothing.
  if (!PtInRect(&client, p)) return;  // released outside after a capture elsewhere
  // Only the left button clicks a label. Other buttons, or a release over no label, raise the
  // form's click.
  const int label = msg == WM_LBUTTONUP ? HitLabel(p, false) : -1;
  if (label >= 0) {
    form_.RaiseElementClick(label);
  } else {
    form_.RaiseClick();
  }
}

void FormWindow::OnTimer(WPARAM id) {
  // Turns the timer id back into the element index.
  form_.RaiseTimer(static_cast<int>(id - kTimerIdBase));
}

void FormWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A null lParam means the command came from no control, so it is ignored.
  if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
  const int index = static_cast<int>(LOWORD(wParam)) - kControlIdBase;
  if (index < 0 || index >= static_cast<int>(form_.ElementCount())) return;
  if (form_.At(index).Kind() != ElementKind::Button) return;
  form_.RaiseElementClick(index);
}

LRESULT FormWindow::OnGetDefId() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    // The first default button in stored order answers, and its control id goes in the low word.
    // With none the answer is 0.
    if (e.Kind() == ElementKind::Button && e.Spec().isDefault) return MAKELRESULT(kControlIdBase + i, DC_HASDEFID);
  }
  return 0;
}

bool FormWindow::OnSetCursor(HWND hwnd, UINT hitTest) {
  // Only the form's own client area is handled here, so controls and the frame keep their own
  // cursors.
  if (hwnd != hwnd_ || hitTest != HTCLIENT) return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd_, &p);
  const int label = HitLabel(p, true);
  if (label < 0) return false;
  const auto* pointer = dynamic_cast<const Win32Picture*>(form_.At(label).MouseIcon().get());
  // Returning false lets DefWindowProc set the class arrow.
  if (!pointer || !pointer->CursorHandle()) return false;
  SetCursor(pointer->CursorHandle());
  return true;
}

bool FormWindow::HasDialogControls() const { return FirstTabStop() != nullptr; }

HWND FormWindow::FirstTabStop() const {
  // Walks the child windows from the top of the z-order down.
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  return nullptr;
}

bool FormWindow::PreTranslate(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  // Only keyboard messages for this form or one of its controls are considered.
  if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
  if (!HasDialogControls()) return false;  // keys go to the form itself
  // IsDialogMessageW performs Tab, Enter and Escape navigation. True means it consumed the
  // message, so the caller must not dispatch it.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void FormWindow::OnActivate(WPARAM state) {
  if (LOWORD(state) == WA_INACTIVE) {
    HWND focus = GetFocus();
    // The focused control is remembered as the form loses activation, so OnSetFocus can give the
    // focus back to it.
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
  }
}

void FormWindow::OnSetFocus() {
  // Like a dialog: the focus goes on to the control that had it, or to the first tab stop.
  HWND target = (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)) ? lastFocus_ : FirstTabStop();
  if (target) SetFocus(target);
}

void FormWindow::OnDisplayChange() {
  // A full-screen form keeps covering the whole screen when its size changes.
  if (fullScreen_) {
    SetWindowPos(hwnd_, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// --- Unload ---------------------------------------------------------------------------------

void FormWindow::OnClose() {
  form_.Unload();  // closing from the title bar unloads the form
}

void FormWindow::OnDestroy() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    // Each timer element's id is killed, started or not, and this is done before anything else
    // happens.
    if (form_.At(i).Kind() == ElementKind::Timer) KillTimer(hwnd_, kTimerIdBase + static_cast<UINT_PTR>(i));
  }
  // Our own Destroy already ran, so the form's unload is already under way.
  if (destroying_) return;
  // Destroyed from outside, e.g. with the preview pane that is its parent: the window system
  // unloads the form, which runs its Unload handler. The window is already going, so the
  // unload's own Destroy does nothing; this object goes at WM_NCDESTROY.
  destroyedFromOutside_ = true;
  form_.Unload();
}

}  // namespace toddle::win32
