// The native window of one loaded form on Win32: a top-level window of the form class, its
// native controls (edit boxes, buttons, group frames), a tooltip control, the timers, and the
// one double-buffered paint routine that draws the elements the form draws itself. The form
// owns this object from its load to its unload; the object destroys its window when it goes.
// The class's work is spread over files by job: life, dispatch and input here
// (form_window.cpp), controls and dialog navigation (form_window_controls.cpp), painting
// (form_window_paint.cpp); fonts live in fonts.cpp.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/form.h"
#include "model/native_window.h"
#include "backends/win32/handles.h"

namespace toddle::win32 {

class Win32Platform;

class FormWindow final : public model::NativeWindow {
 public:
  static void RegisterWindowClass(HINSTANCE instance);
  static void UnregisterWindowClass(HINSTANCE instance);

  // Creates the window hidden, owned by `owner`, with its controls, and starts its timers.
  // Null when the window system refuses to make the window.
  static std::unique_ptr<FormWindow> Create(Win32Platform& platform, model::Form& form, HWND owner);
  ~FormWindow() override;

  const model::Form& Owner() const { return form_; }

  // model::NativeWindow
  std::intptr_t Id() const override;
  void Show() override;
  void FormChanged() override;
  void ElementChanged(model::Element& element, const model::RectF& before, bool wasShowing) override;
  void ChangesDone() override;
  // Makes the window a child of the host's pane (the preview); Win32Host::EmbedInPane. True
  // when the pane still exists afterwards; the form may have unloaded meanwhile.
  bool EmbedIn(std::int32_t pane);
  void CloseApplication() override;

  // Dialog navigation (Tab, Enter for the default button) for forms with controls.
  bool PreTranslate(MSG& msg);
  // The displays went dark (timers stopped) or lit again (timers started afresh).
  void DisplaysPowered(bool lit);

 private:
  struct Native {
    HWND control = nullptr;  // the native control of an edit box, button or frame
    Font font;               // the element's own font; null: the form's default font
    bool tool = false;       // registered with the tooltip control
  };

  FormWindow(Win32Platform& platform, model::Form& form);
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
  LRESULT OnControlColor(UINT msg, HDC dc, HWND control);
  bool OnSetCursor(HWND hwnd, UINT hitTest);
  void OnActivate(WPARAM state);
  void OnSetFocus();
  void OnDisplayChange();
  void OnDpiChanged(WPARAM dpi, const RECT* suggested);
  void OnClose();
  void OnDestroy();

  // Building (form_window_controls.cpp).
  void CreateControls();
  void CreateControl(int index);
  void CreateTooltips();
  void StartTimers();
  void StopTimers();
  HFONT FontOf(int index);

  // Painting (form_window_paint.cpp).
  void Paint(HDC target, const RECT& area);
  bool Draws(const model::Element& e, const RECT& box) const;
  bool PrepareBackBuffer(HDC target, int width, int height);
  void DrawPicture(HDC dc, const model::Element& e, const RECT& box);
  void DrawText(HDC dc, const model::Element& e, const RECT& box, bool edit);
  COLORREF BackColor(const model::Element& e) const;
  COLORREF ForeColor(const model::Element& e) const;
  HBRUSH BrushFor(COLORREF color);

  // Geometry and the controls' state.
  void Invalidate(const model::RectF& twips);
  void SyncControl(int index);
  void SyncTool(int index);
  RECT PixelRect(const model::RectF& twips) const;
  static RECT CoverRect();
  void CoverEveryMonitor();
  RECT WindowRectFor(const model::RectF& bounds, bool placedBySystem) const;
  int HitLabel(POINT client, bool needPointer) const;
  bool HasDialogControls() const;
  HWND FirstTabStop() const;

  Win32Platform& platform_;
  model::Form& form_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lastFocus_ = nullptr;
  DWORD style_ = 0, exStyle_ = 0;  // kept as applied: embedding makes the window a child
  bool fullScreen_ = false;
  POINT origin_{0, 0};  // where the form's 0, 0 lies in the client area (the primary's corner)
  int dpi_ = 96;        // the display's, where the window is: form twips are drawn at this
  float DisplayTwipsPerPixel() const;
  bool created_ = false;     // CreateWindowExW has returned the window
  bool destroying_ = false;  // our own destruction is under way
  bool destroyedFromOutside_ = false;
  std::wstring caption_;
  model::RectF appliedBounds_;
  std::vector<Native> natives_;
  Font defaultFont_;
  std::map<COLORREF, Brush> brushes_;
  // What the changes of the current event touched, put to the window when they are done.
  Region dirty_, scratch_;
  bool hasDirty_ = false;
  // Painting: the back buffer (grown to the largest part painted) and the pictures' DC. The
  // buffer's pixels are declared first so that its DC, which holds them, goes first.
  Bitmap bufferPixels_;
  SIZE bufferSize_{0, 0};
  MemoryDc bufferDc_, pictureDc_;
};

}  // namespace toddle::win32
