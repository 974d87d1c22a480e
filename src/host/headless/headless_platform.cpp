// Headless backend.
#include "host/headless/headless_platform.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "host/headless/picture_pixels.h"
#include "host/winapi_standin.h"

#ifndef TODDLE_PICTURES_DIR
#define TODDLE_PICTURES_DIR "src/saver/pictures"
#endif

namespace toddle::host {
namespace standin = winapi::standin;

namespace {

std::uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::int32_t I32(const unsigned char* p) {
  return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

bool ReadPictureSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[32] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() < 10) return false;
  if (h[0] == 'B' && h[1] == 'M' && in.gcount() >= 26) {
    width = I32(h + 18);
    height = std::abs(I32(h + 22));
    return width > 0 && height > 0;
  }
  if (h[0] == 'G' && h[1] == 'I' && h[2] == 'F') {
    width = static_cast<int>(U16(h + 6));
    height = static_cast<int>(U16(h + 8));
    return width > 0 && height > 0;
  }
  if (h[0] == 0 && h[1] == 0 && (h[2] == 1 || h[2] == 2) && h[3] == 0 && in.gcount() >= 22) {
    // Icon or cursor directory: a width or height byte of 0 means 256.
    width = h[6] ? h[6] : 256;
    height = h[7] ? h[7] : 256;
    return true;
  }
  return false;
}

HeadlessPlatform::HeadlessPlatform(ScreenMetrics screen)
    : screen_(screen), random_(std::make_unique<ClockRandom>()), picturesDir_(TODDLE_PICTURES_DIR) {
  standin::Reset();
  standin::SetDestroyObserver([this](winapi::HWND32 h) { OnNativeDestroyed(h); });
  appWindow_ = standin::CreateWindow("Toddle", {0, 0, 0, 0}, 0);
  previous_ = SetCurrentPlatform(this);
}

HeadlessPlatform::~HeadlessPlatform() {
  standin::SetDestroyObserver(nullptr);
  SetCurrentPlatform(previous_);
}

void HeadlessPlatform::SetScreenPixels(int width, int height, float twipsPerPixel) {
  screen_ = {static_cast<float>(width) * twipsPerPixel, static_cast<float>(height) * twipsPerPixel,
             twipsPerPixel, twipsPerPixel};
}

PicturePtr HeadlessPlatform::LoadPicture(const std::string& file) {
  if (decodePixels_) {
    if (PicturePtr decoded = DecodePictureFile(picturesDir_ + "/" + file, file)) {
      ++pictureLoads_;
      return decoded;
    }
  }
  int w = 0, h = 0;
  if (!ReadPictureSize(picturesDir_ + "/" + file, w, h)) return nullptr;
  ++pictureLoads_;
  return std::make_shared<Picture>(file, w, h);
}

winapi::RECT32 HeadlessPlatform::PixelRect(const Form& form) const {
  const FormSpec& spec = form.Spec();
  if (spec.maximized && spec.border == FormBorder::None) {
    return {0, 0, static_cast<std::int32_t>(screen_.width / screen_.twipsPerPixelX),
            static_cast<std::int32_t>(screen_.height / screen_.twipsPerPixelY)};
  }
  const RectPx px = ToPixels(form.Bounds(), screen_.twipsPerPixelX, screen_.twipsPerPixelY);
  return {px.left, px.top, px.left + px.width, px.top + px.height};
}

void HeadlessPlatform::CreateWindowFor(Form& form) {
  // Borderless windows are popups, bordered ones overlapped windows, as on Win32.
  const std::int32_t style = form.Spec().border == FormBorder::None ? winapi::kWsPopup : 0x00CF0000;
  const winapi::HWND32 h = standin::CreateWindow(form.Caption(), PixelRect(form), style, 0, appWindow_);
  form.AttachNative(h, nullptr);
  for (std::size_t i = 0; i < form.ElementCount(); ++i) {
    const Element& e = form.At(static_cast<int>(i));
    if (e.Kind() == ElementKind::Timer && e.Spec().interval > 0) {
      timers_.push_back({&form, static_cast<int>(i), e.Spec().interval, now_ + e.Spec().interval});
    }
  }
}

void HeadlessPlatform::ShowWindowFor(Form&) {}

void HeadlessPlatform::DestroyWindowFor(Form& form) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const TimerSlot& t) { return t.form == &form; }),
                timers_.end());
  const winapi::HWND32 h = form.hWnd();
  if (h && standin::Find(h)) {
    destroying_ = true;
    standin::DestroyWindow(h);
    destroying_ = false;
  }
}

void HeadlessPlatform::OnNativeDestroyed(winapi::HWND32 hwnd) {
  if (destroying_) return;  // our own unload destroys it
  if (hwnd == appWindow_) {
    ended_ = true;
    return;
  }
  // Destroyed from outside (its parent pane went away): the window system unloads the form.
  for (Form* f : std::vector<Form*>(Form::LoadedForms())) {
    if (f->hWnd() == hwnd) {
      destroying_ = true;
      f->Unload();
      destroying_ = false;
    }
  }
}

void HeadlessPlatform::WindowChanged(Form& form) {
  if (standin::Window* w = standin::Find(form.hWnd())) {
    w->title = form.Caption();
    if (!(form.Spec().maximized && form.Spec().border == FormBorder::None)) {
      // Position values count from the parent's corner once the window is a child.
      const winapi::RECT32 r = PixelRect(form);
      winapi::RECT32 origin{};
      if (const standin::Window* p = standin::Find(w->parent)) origin = p->rect;
      w->rect = {origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
    }
  }
}

void HeadlessPlatform::ElementChanged(Form&, Element&, const RectF&, bool) { ++repaints_; }

void HeadlessPlatform::NoFormLoaded() {}

void HeadlessPlatform::AdvanceMs(long long ms) {
  const long long end = now_ + ms;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const TimerSlot& a, const TimerSlot& b) { return a.due < b.due; });
    if (next == timers_.end() || next->due > end) break;
    now_ = next->due;
    next->due += next->interval;
    Form* form = next->form;
    const int element = next->element;
    form->RaiseTimer(element);  // may unload the form and so change timers_
  }
  now_ = end;
}

void HeadlessPlatform::TickTimers(Form& form) {
  for (std::size_t i = 0; i < form.ElementCount() && form.IsLoaded(); ++i) {
    if (form.At(static_cast<int>(i)).Kind() == ElementKind::Timer) form.RaiseTimer(static_cast<int>(i));
  }
}

void HeadlessPlatform::DeliverPosted() {
  auto& posted = standin::Posted();
  while (!posted.empty()) {
    const standin::PostedMessage m = posted.front();
    posted.erase(posted.begin());
    if (m.hwnd == appWindow_ && m.msg == winapi::kWmClose) {
      Form::UnloadAll();
      ended_ = true;
    }
  }
}

}  // namespace toddle::host
