// A form window's native controls (edit boxes, buttons, group frames), its tooltips, timers
// and fonts, and the dialog navigation between the controls.
#include "backends/win32/form_window.h"

#include <commctrl.h>

#include <algorithm>

#include "model/drawing.h"
#include "backends/win32/fonts.h"
#include "backends/win32/form_window_ids.h"
#include "winapi/late_bound.h"
#include "backends/win32/text.h"
#include "backends/win32/win32_platform.h"

namespace toddle::win32 {

using model::Element;
using model::ElementKind;

// Every element gets a slot in natives_, even one with no native control, so any element index can
// look up its slot directly.
void FormWindow::CreateControls() {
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
    // Native controls go only to elements the form does not draw, other than frames and timers;
    // CreateControl then skips any kind other than text or button.
    if (!model::DrawnByForm(e) && e.Kind() != ElementKind::Frame && e.Kind() != ElementKind::Timer) controls.push_back(i);
  }
  // The stable sort keeps stored order among equal tab indexes: tab indexes 2, 1, 1 at elements 0,
  // 1, 2 give the order 1, 2, 0.
  std::stable_sort(controls.begin(), controls.end(),
                   [&](int a, int b) { return form_.At(a).Spec().tabIndex < form_.At(b).Spec().tabIndex; });
  order.insert(order.end(), controls.begin(), controls.end());
  for (int i : order) CreateControl(i);
}

void FormWindow::CreateControl(int index) {
  const Element& e = form_.At(index);
  const model::ElementSpec& spec = e.Spec();
  // Visibility is taken once here; SyncControl shows or hides the control when the element changes
  // later.
  DWORD style = WS_CHILD | (e.EffectivelyVisible() ? WS_VISIBLE : 0);
  DWORD exStyle = 0;
  const wchar_t* cls = L"BUTTON";
  switch (e.Kind()) {
    case ElementKind::Text:
      cls = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      if (spec.locked) style |= ES_READONLY;
      if (spec.border) style |= WS_BORDER;
      if (spec.alignment == model::Alignment::Center) style |= ES_CENTER;
      if (spec.alignment == model::Alignment::Right) style |= ES_RIGHT;
      break;
    case ElementKind::Button:
      style |= WS_TABSTOP | (spec.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ElementKind::Frame:
      style |= BS_GROUPBOX;
      exStyle |= WS_EX_TRANSPARENT;  // the form paints the windowless elements inside it
      break;
    default: return;
  }
  if (!spec.enabled) style |= WS_DISABLED;
  const RECT r = PixelRect(e.FormBounds());
  // The control ID is kControlIdBase plus the element index (element 3 gets 1003), so OnGetDefId
  // and OnControlColor can map an ID back to its element.
  HWND control = CreateWindowExW(exStyle, cls, Widen(e.Text()).c_str(), style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlIdBase + index)),
                                 platform_.Instance(), nullptr);
  natives_[static_cast<std::size_t>(index)].control = control;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(index)), FALSE);
}

// The tooltip control is created only when the first element with a tooltip is reached; if it
// cannot be made, this and all later elements get no tool.
void FormWindow::CreateTooltips() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    if (form_.At(i).Spec().toolTip.empty()) continue;
    if (!tooltip_) {
      // The common controls are loaded only by a form that has a tooltip.
      using InitCommonControlsExFn = BOOL WINAPI(const INITCOMMONCONTROLSEX*);
      const INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
      auto* init = winapi::LateBound<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx");
      if (!init || !init(&icc)) return;
      tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                 platform_.Instance(), nullptr);
      if (!tooltip_) return;
    }
    const std::wstring text = Widen(form_.At(i).Spec().toolTip);
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    // A windowless element is a tool identified by its index and covering its pixel rectangle; a
    // hidden one gets an empty rectangle, so hovering over it shows nothing.
    ti.uId = static_cast<UINT_PTR>(i);
    ti.rect = form_.At(i).EffectivelyVisible() ? PixelRect(form_.At(i).FormBounds()) : RECT{};
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    if (HWND control = natives_[static_cast<std::size_t>(i)].control) {
      // A control is registered by its own window handle instead, so the tooltip follows the
      // control's area without a rectangle.
      ti.uFlags |= TTF_IDISHWND;
      ti.uId = reinterpret_cast<UINT_PTR>(control);
    }
    // The flag lets SyncTool skip elements whose registration failed.
    natives_[static_cast<std::size_t>(i)].tool =
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != FALSE;
  }
}

void FormWindow::StopTimers() {
  // Timer IDs are kTimerIdBase plus the element index (element 4 gets 5), the same IDs StartTimers
  // sets, so each kill matches its timer.
  for (const model::Form::TimerSlot& t : form_.Timers()) KillTimer(hwnd_, kTimerIdBase + static_cast<UINT_PTR>(t.element));
}

void FormWindow::StartTimers() {
  // Not into dark screens: DisplaysPowered starts them when the displays are lit again.
  if (!platform_.DisplaysLit()) return;
  for (const model::Form::TimerSlot& t : form_.Timers()) {
    // SetTimer with an ID that is already running replaces that timer, so starting twice does not
    // double the ticks.
    SetTimer(hwnd_, kTimerIdBase + static_cast<UINT_PTR>(t.element), static_cast<UINT>(t.intervalMs), nullptr);
  }
}

void FormWindow::DisplaysPowered(bool lit) {
  if (lit) {
    StartTimers();
  } else {
    StopTimers();
  }
}

// The element's own font is built on first use and cached in its slot; an element with no face and
// no size, weight or underline of its own shares defaultFont_.
HFONT FormWindow::FontOf(int index) {
  Native& n = natives_[static_cast<std::size_t>(index)];
  const model::FontSpec& spec = form_.At(index).Spec().font;
  if (!spec.face.empty()) {
    if (!n.font) n.font = MakeFont(spec, false, DisplayTwipsPerPixel());
    return n.font.Get();
  }
  if (!defaultFont_) defaultFont_ = MakeFont(model::FontSpec{}, true, DisplayTwipsPerPixel());
  // A named size or weight without a face still applies to the default face.
  const model::FontSpec plain{};
  // For example, an element with no face but a point size different from the default gets its own
  // font in the default face at that size.
  if (spec.points != plain.points || spec.weight != plain.weight || spec.underline != plain.underline) {
    if (!n.font) n.font = MakeFont(spec, true, DisplayTwipsPerPixel());
    return n.font.Get();
  }
  return defaultFont_.Get();
}

// Brings an existing control in line with its element: position and size, text, then visibility.
void FormWindow::SyncControl(int index) {
  HWND control = natives_[static_cast<std::size_t>(index)].control;
  if (!control) return;
  const Element& e = form_.At(index);
  const RECT r = PixelRect(e.FormBounds());
  SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  const std::wstring text = Widen(e.Text());
  // The extra character leaves room for the terminator; the resize then trims the string to the
  // count actually copied.
  std::wstring current(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  current.resize(static_cast<std::size_t>(GetWindowTextW(control, current.data(), static_cast<int>(current.size()))));
  // Text is set only when it differs, so an edit box is not reset to the same text on every sync.
  if (current != text) SetWindowTextW(control, text.c_str());
  // SW_SHOWNA shows the control without activating it.
  ShowWindow(control, e.EffectivelyVisible() ? SW_SHOWNA : SW_HIDE);
}

void FormWindow::SyncTool(int index) {
  Native& n = natives_[static_cast<std::size_t>(index)];
  // Only windowless tools need their rectangle moved; a control's tool follows its window.
  if (!n.tool || n.control) return;
  const Element& e = form_.At(index);
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = hwnd_;
  ti.uId = static_cast<UINT_PTR>(index);
  ti.rect = e.EffectivelyVisible() ? PixelRect(e.FormBounds()) : RECT{};
  SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// Answers DM_GETDEFID with the first default button in stored order, with DC_HASDEFID in the high
// word; it returns 0 when there is none.
LRESULT FormWindow::OnGetDefId() {
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    if (e.Kind() == ElementKind::Button && e.Spec().isDefault) return MAKELRESULT(kControlIdBase + i, DC_HASDEFID);
  }
  return 0;
}

LRESULT FormWindow::OnControlColor(UINT msg, HDC dc, HWND control) {
  // Reverses the control ID: ID 1002 is element 2.
  const int index = GetDlgCtrlID(control) - kControlIdBase;
  if (index < 0 || index >= static_cast<int>(form_.ElementCount())) {
    // Not one of ours: the system's colours for this kind of control.
    return DefWindowProcW(hwnd_, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  }
  const Element& e = form_.At(index);
  const COLORREF back = BackColor(e);
  SetTextColor(dc, ForeColor(e));
  SetBkColor(dc, back);
  // The brush is owned by the brushes_ cache, so it stays valid after the message returns.
  return reinterpret_cast<LRESULT>(BrushFor(back));
}

HWND FormWindow::FirstTabStop() const {
  // Walks the child windows in z-order, which CreateControls set to tab order, and stops at the
  // first visible, enabled tab stop.
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  return nullptr;
}

bool FormWindow::HasDialogControls() const { return FirstTabStop() != nullptr; }

// Only key messages aimed at this window or one of its descendants are considered for dialog
// navigation.
bool FormWindow::PreTranslate(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
  if (!HasDialogControls()) return false;  // keys go to the form itself
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void FormWindow::OnActivate(WPARAM state) {
  // Remembers which child had focus when the window loses activation, so OnSetFocus can give focus
  // back to it.
  if (LOWORD(state) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
  }
}

void FormWindow::OnSetFocus() {
  // Like a dialog: the focus goes on to the control that had it, or to the first tab stop.
  HWND target = (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)) ? lastFocus_ : FirstTabStop();
  if (target) SetFocus(target);
}

}  // namespace toddle::win32
