// The native window of one loaded form: a top-level window of the form class, its native
// controls (edit boxes, buttons, group frames), a tooltip control, the timers, and the one
// double-buffered paint routine that draws the windowless elements (pictures, labels,
// disabled text). The object lives exactly as long as its window: it is deleted when the
// window receives WM_NCDESTROY.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/form.h"
#include "host/win32/handles.h"

namespace toddle::win32 {

class Win32Platform;

class FormWindow {
 public:
  static void RegisterWindowClass(HINSTANCE instance);
  static void UnregisterWindowClass(HINSTANCE instance);

  // Creates the window hidden, owned by `owner`, with its controls, and starts its timers.
  static FormWindow* Create(Win32Platform& platform, host::Form& form, HWND owner);
  static FormWindow* FromForm(const host::Form& form) { return static_cast<FormWindow*>(form.native); }

  HWND Hwnd() const { return hwnd_; }
  void Show();
  // Our own unload: destroys the window, its controls and GDI objects (and so this object).
  // Does nothing when the window is already being destroyed from outside.
  void Destroy();
  void FormChanged();
  void ElementChanged(host::Element& element, const host::RectF& before, bool wasShowing);
  // Dialog navigation (Tab, Enter for the default button) for forms with controls.
  bool PreTranslate(MSG& msg);

 private:
  struct Native {
    HWND control = nullptr;  // the native control of an edit box, button or frame
    Font font;               // the element's own font; null: the form's default font
    bool tool = false;       // registered with the tooltip control
  };

  FormWindow(Win32Platform& platform, host::Form& form);
  ~FormWindow() = default;
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // Message handlers. Those that raise an event raise it last: the handler may unload the
  // form, which deletes this object.
  void OnPaint();
  void OnPrintClient(HDC dc);
  void OnKeyDown(WPARAM key);
  LRESULT OnSysKeyDown(WPARAM key, LPARAM lParam);
  void OnMouseMove(WPARAM flags, LPARAM position);
  void OnButtonUp(UINT msg, LPARAM position);
  void OnTimer(WPARAM id);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetDefId();
  LRESULT OnControlColor(HDC dc, HWND control);
  bool OnSetCursor(HWND hwnd, UINT hitTest);
  void OnActivate(WPARAM state);
  void OnSetFocus();
  void OnDisplayChange();
  void OnClose();
  void OnDestroy();

  // Building.
  void CreateControls();
  void CreateControl(int index);
  void CreateTooltips();
  void StartTimers();
  HFONT FontOf(int index);
  Font MakeFont(const host::FontSpec& spec, bool useDefaultFace);

  // Painting and geometry.
  void Paint(HDC target, const RECT& area);
  void DrawElement(HDC dc, HDC pictureDc, const host::Element& e, const RECT& box);
  void DrawPicture(HDC dc, HDC pictureDc, const host::Element& e, const RECT& box);
  void DrawText(HDC dc, const host::Element& e, const RECT& box, bool edit);
  void Invalidate(const host::RectF& twips);
  void SyncControl(int index);
  void SyncTool(int index);
  RECT PixelRect(const host::RectF& twips) const;
  RECT WindowRectFor(const host::RectF& bounds, bool placedBySystem) const;
  int HitLabel(POINT client, bool needPointer) const;
  bool IsWindowless(const host::Element& e) const;
  bool HasDialogControls() const;
  HWND FirstTabStop() const;
  COLORREF BackColor(const host::Element& e) const;
  COLORREF ForeColor(const host::Element& e) const;
  HBRUSH BrushFor(COLORREF color);

  Win32Platform& platform_;
  host::Form& form_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lastFocus_ = nullptr;
  DWORD style_ = 0, exStyle_ = 0;
  bool fullScreen_ = false;
  bool destroying_ = false;  // our own Destroy is under way
  bool destroyedFromOutside_ = false;
  std::wstring caption_;
  host::RectF appliedBounds_;
  std::vector<Native> natives_;
  Font defaultFont_;
  std::map<COLORREF, Brush> brushes_;
};

}  // namespace toddle::win32
