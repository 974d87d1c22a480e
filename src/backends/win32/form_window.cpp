// A form's native window: its life, the window procedure, input and geometry.
#include "backends/win32/form_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "model/display_scale.h"
#include "model/drawing.h"
#include "model/element.h"
#include "backends/win32/form_window_ids.h"
#include "winapi/late_bound.h"
#include "backends/win32/text.h"
#include "backends/win32/win32_picture.h"
#include "backends/win32/win32_platform.h"
#include "winapi/winapi_requests.h"

namespace toddle::win32 {
namespace {

using model::Element;
using model::ElementKind;
using model::FormBorder;

constexpr wchar_t kFormClass[] = L"ToddleForm";

std::int16_t ShiftState() {
  std::int16_t s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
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

FormWindow::FormWindow(Win32Platform& platform, model::Form& form)
    : platform_(platform), form_(form), dpi_(platform.Dpi()) {}

float FormWindow::DisplayTwipsPerPixel() const { return model::DisplayTwipsPerPixel(dpi_); }

std::unique_ptr<FormWindow> FormWindow::Create(Win32Platform& platform, model::Form& form, HWND owner) {
  std::unique_ptr<FormWindow> self(new FormWindow(platform, form));
  const model::FormSpec& spec = form.Spec();
  self->fullScreen_ = spec.CoversScreen();
  if (spec.border == FormBorder::Borderless) {
    self->style_ = WS_POPUP;
  } else {
    self->style_ = WS_CAPTION | WS_THICKFRAME;
    if (spec.systemMenu) self->style_ |= WS_SYSMENU;
    if (spec.minMaxButtons) self->style_ |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  }
  self->style_ |= WS_CLIPCHILDREN;
  if (spec.taskbarButton) self->exStyle_ |= WS_EX_APPWINDOW;
  if (self->fullScreen_) self->exStyle_ |= WS_EX_TOPMOST;  // a screen saver stays above all

  const RECT r = self->WindowRectFor(form.Bounds(), spec.placedBySystem);
  const bool systemPlaces = spec.placedBySystem && spec.border != FormBorder::Borderless;
  self->caption_ = Widen(form.Caption());
  self->appliedBounds_ = form.Bounds();
  // The window procedure only forgets this object at WM_NCDESTROY, so when creation fails
  // part-way (after WM_NCCREATE) the object is still ours to delete, once.
  const HWND hwnd = CreateWindowExW(self->exStyle_, kFormClass, self->caption_.c_str(), self->style_,
                                    systemPlaces ? CW_USEDEFAULT : r.left, systemPlaces ? CW_USEDEFAULT : r.top,
                                    r.right - r.left, r.bottom - r.top, owner, nullptr, platform.Instance(), self.get());
  if (!hwnd) return nullptr;
  self->created_ = true;
  // The window's own monitor may run at another scale than the system's.
  using GetDpiForWindowFn = UINT WINAPI(HWND);
  if (auto* getDpi = winapi::LateBound<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow")) {
    const UINT dpi = getDpi(hwnd);
    if (dpi > 0 && static_cast<int>(dpi) != self->dpi_) {
      self->dpi_ = static_cast<int>(dpi);
      const RECT fitted = self->WindowRectFor(form.Bounds(), false);
      SetWindowPos(hwnd, nullptr, 0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (self->fullScreen_) {
    const RECT cover = CoverRect();
    self->origin_ = {-cover.left, -cover.top};
  }
  self->CreateControls();
  self->CreateTooltips();
  self->StartTimers();
  if (const auto* icon = dynamic_cast<const Win32Picture*>(form.Icon().get())) {
    if (icon->BigIcon()) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon->BigIcon()));
    if (icon->SmallIcon()) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon->SmallIcon()));
  }
  platform.Track(self.get());
  return self;
}

FormWindow::~FormWindow() {
  platform_.Forget(this);
  if (!hwnd_) return;  // never made, or gone already
  if (destroyedFromOutside_) {
    // We are inside its WM_DESTROY: the window goes on its own; its last messages must not
    // reach this object any more.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    return;
  }
  destroying_ = true;
  DestroyWindow(hwnd_);  // the controls and the tooltip go with it
}

std::intptr_t FormWindow::Id() const { return reinterpret_cast<std::intptr_t>(hwnd_); }

void FormWindow::Show() {
  if (fullScreen_) {
    const RECT r = CoverRect();
    SetWindowPos(hwnd_, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  } else {
    ShowWindow(hwnd_, SW_SHOW);
  }
  // A child window (the preview inside its pane) never takes the foreground.
  if (!(style_ & WS_CHILD)) {
    SetForegroundWindow(hwnd_);
    if (HWND first = FirstTabStop()) {
      SetFocus(first);
    } else {
      SetFocus(hwnd_);
    }
  }
  UpdateWindow(hwnd_);
}

bool FormWindow::EmbedIn(std::int32_t pane) {
  model::Form& form = form_;  // this object goes if the window system unloads the form meanwhile
  const std::int32_t style = winapi::MakeChildOf(static_cast<winapi::HWND32>(Id()), pane);
  if (!form.IsLoaded()) return false;
  style_ = static_cast<DWORD>(style);
  return winapi::WindowSize(pane).has_value();
}

void FormWindow::CloseApplication() { winapi::PostCloseToOwner(static_cast<winapi::HWND32>(Id())); }

// --- Window procedure -----------------------------------------------------------------------

LRESULT CALLBACK FormWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The object belongs to the form; it only learns that its window is gone.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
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
    case WM_CTLCOLORBTN: return OnControlColor(msg, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
      if (OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return TRUE;
      break;
    case WM_ACTIVATE: OnActivate(wParam); break;
    case WM_SETFOCUS: OnSetFocus(); return 0;
    case WM_DISPLAYCHANGE: OnDisplayChange(); break;
    case 0x02E0 /* WM_DPICHANGED */: OnDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// --- Geometry -------------------------------------------------------------------------------

// The rectangle a full-screen form covers: every monitor (the virtual screen), so that with
// several monitors none goes on showing the desktop. The form itself keeps seeing the primary
// monitor as its screen, with 0, 0 at the primary's corner.
RECT FormWindow::CoverRect() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) {  // no virtual screen reported: the primary monitor
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    return {0, 0, width, height};
  }
  return {left, top, left + width, top + height};
}

void FormWindow::CoverEveryMonitor() {
  const RECT r = CoverRect();
  // The primary monitor's corner, in the window's client area.
  origin_ = {-r.left, -r.top};
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT FormWindow::PixelRect(const model::RectF& twips) const {
  const model::RectPx px = model::ToDisplay(twips, dpi_);
  const int left = px.left + origin_.x, top = px.top + origin_.y;
  return {left, top, left + px.width, top + px.height};
}

RECT FormWindow::WindowRectFor(const model::RectF& bounds, bool placedBySystem) const {
  if (fullScreen_) return CoverRect();
  RECT r = PixelRect(bounds);
  if (form_.Spec().border != FormBorder::Borderless) {
    // The stored size is the client area's; the frame is the one for the window's DPI.
    using AdjustForDpiFn = BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT);
    static auto* adjustForDpi = winapi::LateBound<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!adjustForDpi || !adjustForDpi(&r, style_, FALSE, exStyle_, static_cast<UINT>(dpi_))) {
      AdjustWindowRectEx(&r, style_, FALSE, exStyle_);
    }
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
  if (fullScreen_ || form_.Bounds() == appliedBounds_) return;
  const model::RectF& b = form_.Bounds();
  const bool moved = b.left != appliedBounds_.left || b.top != appliedBounds_.top;
  const bool sized = b.width != appliedBounds_.width || b.height != appliedBounds_.height;
  appliedBounds_ = b;
  // Position values count from the parent's client area once the window is a child, which is
  // what SetWindowPos takes for a child window.
  const RECT r = WindowRectFor(b, false);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!moved) flags |= SWP_NOMOVE;
  if (!sized) flags |= SWP_NOSIZE;
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

// Adds a rectangle to what the current event has touched.
void FormWindow::Invalidate(const model::RectF& twips) {
  const RECT r = PixelRect(twips);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (!dirty_) {
    dirty_.Reset(CreateRectRgn(0, 0, 0, 0));
    scratch_.Reset(CreateRectRgn(0, 0, 0, 0));
    if (!dirty_ || !scratch_) return;
  }
  if (!hasDirty_) {
    SetRectRgn(dirty_.Get(), r.left, r.top, r.right, r.bottom);
    hasDirty_ = true;
  } else {
    SetRectRgn(scratch_.Get(), r.left, r.top, r.right, r.bottom);
    CombineRgn(dirty_.Get(), dirty_.Get(), scratch_.Get(), RGN_OR);
  }
}

void FormWindow::ChangesDone() {
  if (!hasDirty_) return;
  hasDirty_ = false;
  RedrawWindow(hwnd_, nullptr, dirty_.Get(), RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void FormWindow::ElementChanged(Element& element, const model::RectF& before, bool wasShowing) {
  const int index = element.Index();
  if (element.Kind() == ElementKind::Timer) return;
  if (model::DrawnByForm(element)) {
    model::ForEachDirtyBox(element, before, wasShowing, [this](const model::RectF& box) { Invalidate(box); });
    SyncTool(index);
    return;
  }
  SyncControl(index);
  if (element.Kind() == ElementKind::Frame) {
    // What a frame holds moves and shows with it.
    if (wasShowing) Invalidate(before);
    if (element.EffectivelyVisible()) Invalidate(element.FormBounds());
    for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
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

// --- Input ----------------------------------------------------------------------------------

void FormWindow::OnKeyDown(WPARAM key) {
  form_.RaiseKeyDown({static_cast<std::int16_t>(key), ShiftState()});
}

LRESULT FormWindow::OnSysKeyDown(WPARAM key, LPARAM lParam) {
  const HWND hwnd = hwnd_;
  form_.RaiseKeyDown({static_cast<std::int16_t>(key), ShiftState()});
  // The system keys (Alt+F4, the menu key) keep working while the window is still there.
  return IsWindow(hwnd) ? DefWindowProcW(hwnd, WM_SYSKEYDOWN, key, lParam) : 0;
}

void FormWindow::OnMouseMove(WPARAM flags, LPARAM position) {
  const float tpp = DisplayTwipsPerPixel();
  model::MouseEvent e;
  if (flags & MK_LBUTTON) e.button |= 1;
  if (flags & MK_RBUTTON) e.button |= 2;
  if (flags & MK_MBUTTON) e.button |= 4;
  if (flags & MK_SHIFT) e.shift |= 1;
  if (flags & MK_CONTROL) e.shift |= 2;
  if (GetKeyState(VK_MENU) < 0) e.shift |= 4;
  // Positions count from the primary monitor's corner, wherever the pointer is.
  e.x = model::PixelsToTwips(GET_X_LPARAM(position) - origin_.x, tpp);
  e.y = model::PixelsToTwips(GET_Y_LPARAM(position) - origin_.y, tpp);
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
  if (!PtInRect(&client, p)) return;  // released outside after a capture elsewhere
  const int label = msg == WM_LBUTTONUP ? HitLabel(p, false) : -1;
  if (label >= 0) {
    form_.RaiseElementClick(label);
  } else {
    form_.RaiseClick();
  }
}

void FormWindow::OnTimer(WPARAM id) {
  form_.RaiseTimer(static_cast<int>(id - kTimerIdBase));
}

void FormWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
  const int index = static_cast<int>(LOWORD(wParam)) - kControlIdBase;
  if (index < 0 || index >= static_cast<int>(form_.ElementCount())) return;
  if (form_.At(index).Kind() != ElementKind::Button) return;
  form_.RaiseElementClick(index);
}

bool FormWindow::OnSetCursor(HWND hwnd, UINT hitTest) {
  if (hwnd != hwnd_ || hitTest != HTCLIENT) return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd_, &p);
  const int label = HitLabel(p, true);
  if (label < 0) return false;
  const auto* pointer = dynamic_cast<const Win32Picture*>(form_.At(label).MouseIcon().get());
  if (!pointer || !pointer->CursorHandle()) return false;
  SetCursor(pointer->CursorHandle());
  return true;
}

void FormWindow::OnDisplayChange() {
  platform_.RefreshScreen();
  // A full-screen form keeps covering every monitor when they change.
  if (fullScreen_) CoverEveryMonitor();
}

// Moved to a monitor of another scale: the same layout at the new scale, fonts made again.
void FormWindow::OnDpiChanged(WPARAM dpi, const RECT* suggested) {
  const int newDpi = LOWORD(dpi);
  if (newDpi <= 0 || newDpi == dpi_) return;
  dpi_ = newDpi;
  defaultFont_.Reset();
  for (std::size_t i = 0; i < natives_.size(); ++i) {
    natives_[i].font.Reset();
    if (natives_[i].control) {
      SendMessageW(natives_[i].control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(static_cast<int>(i))), FALSE);
      SyncControl(static_cast<int>(i));
    }
    SyncTool(static_cast<int>(i));
  }
  if (fullScreen_) {
    CoverEveryMonitor();
  } else {
    const RECT fitted = WindowRectFor(form_.Bounds(), false);
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{0, 0};
    SetWindowPos(hwnd_, nullptr, at.x, at.y, fitted.right - fitted.left, fitted.bottom - fitted.top,
                 (suggested ? 0 : SWP_NOMOVE) | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// --- Unload ---------------------------------------------------------------------------------

void FormWindow::OnClose() {
  form_.Unload();  // closing from the title bar unloads the form
}

void FormWindow::OnDestroy() {
  StopTimers();
  // Our own destruction, or a creation that failed part-way: nothing to unload.
  if (destroying_ || !created_) return;
  // Destroyed from outside, e.g. with the preview pane that is its parent: the window system
  // unloads the form, which runs its Unload handler and then deletes this object. Nothing may
  // touch it after the unload.
  destroyedFromOutside_ = true;
  form_.Unload();
}

}  // namespace toddle::win32
