// A form window's one paint routine: the background and every showing element the form draws
// itself, the elements double-buffered.
#include <algorithm>

#include "model/display_scale.h"
#include "model/drawing.h"
#include "backends/win32/form_window.h"
#include "backends/win32/text.h"
#include "backends/win32/win32_picture.h"

namespace toddle::win32 {
namespace {

using model::Element;
using model::ElementKind;

COLORREF ToColorRef(const model::Rgb& c) { return RGB(c.r, c.g, c.b); }

model::Rgb FromColorRef(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// The system's colours for elements that name none.
model::SystemColors SystemColors() {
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
// Whether an element would put anything on the screen: a picture element without a picture
// draws nothing, and neither does a box of no size.
bool FormWindow::Draws(const Element& e, const RECT& box) const {
  if (!model::DrawnByForm(e) || !e.EffectivelyVisible()) return false;
  if (box.right <= box.left || box.bottom <= box.top) return false;
  return e.Kind() != ElementKind::Picture || e.Picture() != nullptr;
}

// Paints `area` of the client area: the elements the form draws, in stored order, over the
// background. Only the part where elements lie goes through the back buffer (so they never
// flicker); the rest of the area is plain background and is filled straight on the target.
// The back buffer, its DC and the pictures' DC live as long as the window.
void FormWindow::Paint(HDC target, const RECT& area) {
  if (area.right <= area.left || area.bottom <= area.top) return;
  const HBRUSH background = BrushFor(ToColorRef(form_.Spec().backColor));
  RECT drawn{};
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    const RECT box = PixelRect(e.FormBounds());
    RECT part;
    if (Draws(e, box) && IntersectRect(&part, &box, &area)) UnionRect(&drawn, &drawn, &part);
  }
  // The background around the drawn part: up to four bands.
  const RECT bands[] = {{area.left, area.top, area.right, drawn.top},
                        {area.left, drawn.bottom, area.right, area.bottom},
                        {area.left, drawn.top, drawn.left, drawn.bottom},
                        {drawn.right, drawn.top, area.right, drawn.bottom}};
  if (IsRectEmpty(&drawn)) {
    FillRect(target, &area, background);
    return;
  }
  for (const RECT& band : bands) {
    if (band.right > band.left && band.bottom > band.top) FillRect(target, &band, background);
  }

  const int width = drawn.right - drawn.left, height = drawn.bottom - drawn.top;
  if (!PrepareBackBuffer(target, width, height)) return;
  const HDC buffer = bufferDc_.Get();
  SetViewportOrgEx(buffer, -drawn.left, -drawn.top, nullptr);
  FillRect(buffer, &drawn, background);
  for (int i = 0; i < static_cast<int>(form_.ElementCount()); ++i) {
    const Element& e = form_.At(i);
    const RECT box = PixelRect(e.FormBounds());
    if (!Draws(e, box) || !Intersects(box, drawn)) continue;
    switch (e.Kind()) {
      case ElementKind::Picture: DrawPicture(buffer, e, box); break;
      case ElementKind::Text: DrawText(buffer, e, box, true); break;
      case ElementKind::Label: DrawText(buffer, e, box, false); break;
      default: break;
    }
  }
  BitBlt(target, drawn.left, drawn.top, width, height, buffer, drawn.left, drawn.top, SRCCOPY);
}

// The back buffer holds at least width x height pixels; it only ever grows.
bool FormWindow::PrepareBackBuffer(HDC target, int width, int height) {
  if (!bufferDc_) {
    bufferDc_.Reset(CreateCompatibleDC(target));
    pictureDc_.Reset(CreateCompatibleDC(target));
    if (!bufferDc_ || !pictureDc_) return false;
    // Drawing state that never changes: stretched pictures are filtered, text has no box.
    SetStretchBltMode(bufferDc_.Get(), HALFTONE);
    SetBrushOrgEx(bufferDc_.Get(), 0, 0, nullptr);
    SetBkMode(bufferDc_.Get(), TRANSPARENT);
  }
  if (width <= bufferSize_.cx && height <= bufferSize_.cy) return true;
  const SIZE size{std::max<LONG>(width, bufferSize_.cx), std::max<LONG>(height, bufferSize_.cy)};
  Bitmap pixels(CreateCompatibleBitmap(target, size.cx, size.cy));
  if (!pixels) return false;
  SelectObject(bufferDc_.Get(), pixels.Get());  // the DC's own first bitmap is never deleted
  bufferPixels_ = std::move(pixels);
  bufferSize_ = size;
  return true;
}

// A picture at its own size, cut at the element's box, or scaled to the box when Stretch is on.
// Its own size is its designed pixels at the display's scale, drawn 1:1 from the render made
// for that scale or from the copy the picture keeps for it (scaled once, filtered, where the
// scale falls between the renders'). Stretched to a box, it is drawn filtered from the render
// for the nearest scale at or above the display's.
void FormWindow::DrawPicture(HDC dc, const Element& e, const RECT& box) {
  const auto* picture = dynamic_cast<const Win32Picture*>(e.Picture().get());
  if (!picture) return;
  int sw = 0, sh = 0;
  const HBITMAP pixels = e.Stretch() ? picture->DibAt(model::RenderScaleFor(dpi_, {1, 2}), sw, sh)
                                     : picture->PixelsAt(dpi_, sw, sh);
  if (!pixels || sw <= 0 || sh <= 0) return;
  // Selected for this draw only: a picture's pixels may be dropped (another scale) or go with
  // the picture, and a bitmap still selected into a DC cannot be deleted.
  SelectedObject select(pictureDc_.Get(), pixels);
  const int bw = box.right - box.left, bh = box.bottom - box.top;
  if (e.Stretch()) {
    StretchBlt(dc, box.left, box.top, bw, bh, pictureDc_.Get(), 0, 0, sw, sh, SRCCOPY);
    return;
  }
  BitBlt(dc, box.left, box.top, std::min(sw, bw), std::min(sh, bh), pictureDc_.Get(), 0, 0, SRCCOPY);  // the box cuts it
}

void FormWindow::DrawText(HDC dc, const Element& e, const RECT& box, bool edit) {
  RECT r = box;
  FillRect(dc, &r, BrushFor(BackColor(e)));
  if (model::HasDrawnBorder(e)) {
    // A flat single line in the text colour: on the saver's black a sunken 3D edge would
    // read as a grey box and take two more pixels from the text.
    FrameRect(dc, &r, BrushFor(ForeColor(e)));
    InflateRect(&r, -1, -1);
  }
  if (edit) InflateRect(&r, -1, -1);
  SelectedObject font(dc, FontOf(e.Index()));
  SetTextColor(dc, ForeColor(e));
  UINT format = DT_NOPREFIX;
  format |= edit ? (DT_SINGLELINE | DT_EDITCONTROL) : DT_WORDBREAK;
  switch (e.Spec().alignment) {
    case model::Alignment::Left: format |= DT_LEFT; break;
    case model::Alignment::Center: format |= DT_CENTER; break;
    case model::Alignment::Right: format |= DT_RIGHT; break;
  }
  const std::wstring text = Widen(e.Text());
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

COLORREF FormWindow::BackColor(const Element& e) const {
  return ToColorRef(model::BackColorOf(e, form_.Spec(), SystemColors()));
}

COLORREF FormWindow::ForeColor(const Element& e) const { return ToColorRef(model::ForeColorOf(e, SystemColors())); }

HBRUSH FormWindow::BrushFor(COLORREF color) {
  auto it = brushes_.find(color);
  if (it == brushes_.end()) it = brushes_.emplace(color, Brush(CreateSolidBrush(color))).first;
  return it->second.Get();
}

}  // namespace toddle::win32
