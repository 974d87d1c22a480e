// A form window's one paint routine: the background and every showing element the form draws
// itself, double-buffered.
#include "host/drawing.h"
#include "host/win32/form_window.h"
#include "host/win32/text.h"
#include "host/win32/win32_picture.h"

namespace toddle::win32 {
namespace {

using host::Element;
using host::ElementKind;

COLORREF ToColorRef(const host::Rgb& c) { return RGB(c.r, c.g, c.b); }

host::Rgb FromColorRef(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// The system's colours for elements that name none.
host::SystemColors SystemColors() {
  return {FromColorRef(GetSysColor(COLOR_WINDOW)), FromColorRef(GetSysColor(COLOR_WINDOWTEXT)),
          FromColorRef(GetSysColor(COLOR_BTNFACE)), FromColorRef(GetSysColor(COLOR_BTNTEXT))};
}

bool Intersects(const RECT& a, const RECT& b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != FALSE;
}

}  // namespace

void FormWindow::OnPaint() {
  PaintDc dc(hwnd_);
  Paint(dc.Get(), dc.Rect());
}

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
  SetViewportOrgEx(buffer.Get(), -area.left, -area.top, nullptr);

  FillRect(buffer.Get(), &area, BrushFor(ToColorRef(form_.Spec().backColor)));
  MemoryDc pictureDc(CreateCompatibleDC(target));
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    if (!host::DrawnByForm(e) || !e.EffectivelyVisible()) continue;
    const RECT box = PixelRect(e.FormBounds());
    if (box.right <= box.left || box.bottom <= box.top || !Intersects(box, area)) continue;
    DrawElement(buffer.Get(), pictureDc.Get(), e, box);
  }
  BitBlt(target, area.left, area.top, width, height, buffer.Get(), area.left, area.top, SRCCOPY);
}

void FormWindow::DrawElement(HDC dc, HDC pictureDc, const Element& e, const RECT& box) {
  SavedDcState saved(dc);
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
  if (host::HasDrawnBorder(e)) {
    // A flat single line in the text colour: on the saver's black a sunken 3D edge would
    // read as a grey box and take two more pixels from the text.
    FrameRect(dc, &r, BrushFor(ForeColor(e)));
    InflateRect(&r, -1, -1);
  }
  if (edit) InflateRect(&r, -1, -1);
  SelectedObject font(dc, FontOf(e.Index()));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ForeColor(e));
  UINT format = DT_NOPREFIX;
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
  return ToColorRef(host::BackColorOf(e, form_.Spec(), SystemColors()));
}

COLORREF FormWindow::ForeColor(const Element& e) const { return ToColorRef(host::ForeColorOf(e, SystemColors())); }

HBRUSH FormWindow::BrushFor(COLORREF color) {
  auto it = brushes_.find(color);
  if (it == brushes_.end()) it = brushes_.emplace(color, Brush(CreateSolidBrush(color))).first;
  return it->second.Get();
}

}  // namespace toddle::win32
