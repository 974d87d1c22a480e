// Headless backend.
#include "host/headless/headless_platform.h"

#include <algorithm>
#include <fstream>

#include "host/pixels/picture_pixels.h"
#include "host/winapi_requests.h"
#include "host/winapi_standin.h"

#ifndef TODDLE_PICTURES_DIR
// The directory pictures are read from when the build names none; being relative, it is taken from
// the working directory.
#define TODDLE_PICTURES_DIR "src/saver/pictures"
#endif

namespace toddle::host {
namespace standin = winapi::standin;

// Only the first 32 bytes are read, and PictureSize judges from however many arrived: a short file
// gives it fewer bytes, and one that cannot be opened gives it an empty span.
bool ReadPictureSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[32] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return PictureSize({header, static_cast<std::size_t>(in.gcount())}, width, height);
}

// A form's native window on the headless model: a row of the stand-in's window table, and
// the form's timers on the manual clock.
class HeadlessPlatform::Window final : public NativeWindow {
 public:
  // Each timer element with a positive interval gets a slot first due one interval from the manual
  // clock's present time, e.g. now_ 1000 and interval 250 give due 1250; timers with interval 0
  // get no slot and never fire in AdvanceMs.
  Window(HeadlessPlatform& platform, Form& form) : platform_(platform), form_(form) {
    // Borderless windows are popups, bordered ones overlapped windows, as on Win32.
    const std::int32_t style = form.Spec().border == FormBorder::None ? winapi::kWsPopup : 0x00CF0000;
    handle_ = standin::CreateWindow(form.Caption(), platform.PixelRect(form), style, 0, platform.appWindow_);
    platform.windows_.push_back(this);
    for (std::size_t i = 0; i < form.ElementCount(); ++i) {
      const Element& e = form.At(static_cast<int>(i));
      if (e.Kind() == ElementKind::Timer && e.Spec().interval > 0) {
        platform.timers_.push_back({&form, static_cast<int>(i), e.Spec().interval, platform.now_ + e.Spec().interval});
      }
    }
  }

  // The slots and the list entry go before the native window is destroyed, so OnNativeDestroyed,
  // reached through the destroy observer, finds no entry for this window and does not unload the
  // form a second time.
  ~Window() override {
    auto& timers = platform_.timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const TimerSlot& t) { return t.form == &form_; }),
                 timers.end());
    auto& windows = platform_.windows_;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // Our own unload destroys the window; one destroyed from outside is gone already.
    if (standin::Find(handle_)) standin::DestroyWindow(handle_);
  }

  std::int32_t Handle() const override { return handle_; }
  Form& Owner() const { return form_; }
  void Show() override {}

  void FormChanged() override {
    standin::Window* w = standin::Find(handle_);
    if (!w) return;
    w->title = form_.Caption();
    // A screen-covering form keeps the rectangle it was created with. Others are offset by the
    // parent's corner, e.g. parent left 100 and form left 20 give 120; with no parent found the
    // origin stays at 0.
    if (!form_.Spec().CoversScreen()) {
      // Position values count from the parent's corner once the window is a child.
      const winapi::RECT32 r = platform_.PixelRect(form_);
      winapi::RECT32 origin{};
      if (const standin::Window* p = standin::Find(w->parent)) origin = p->rect;
      w->rect = {origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
    }
  }

  // Only counted; the headless model draws nothing.
  void ElementChanged(Element&, const RectF&, bool) override { ++platform_.repaints_; }

  bool EmbedIn(std::int32_t hostWindow) override {
    // False when embedding unloaded the form, else whether the host window reports a size.
    Form& form = form_;  // this object goes if the window system unloads the form meanwhile
    winapi::MakeChildOf(handle_, hostWindow);
    if (!form.IsLoaded()) return false;
    return winapi::WindowSize(hostWindow).has_value();
  }

  void CloseApplication() override { winapi::PostCloseToOwner(handle_); }

 private:
  HeadlessPlatform& platform_;
  Form& form_;
  winapi::HWND32 handle_ = 0;
};

HeadlessPlatform::HeadlessPlatform(ScreenMetrics screen)
    : screen_(screen), random_(std::make_unique<ClockRandom>()), picturesDir_(TODDLE_PICTURES_DIR) {
  standin::Reset();
  standin::SetDestroyObserver([this](winapi::HWND32 h) { OnNativeDestroyed(h); });
  appWindow_ = standin::CreateWindow("Toddle", {0, 0, 0, 0}, 0);
  previous_ = SetCurrentPlatform(this);
}

HeadlessPlatform::~HeadlessPlatform() {
  // The observer is detached first, so no later destroy calls into this object.
  standin::SetDestroyObserver(nullptr);
  SetCurrentPlatform(previous_);
}

void HeadlessPlatform::SetScreenPixels(int width, int height, float twipsPerPixel) {
  // e.g. 800 by 600 pixels at 15 twips per pixel give 12000 by 9000 twips.
  screen_ = {static_cast<float>(width) * twipsPerPixel, static_cast<float>(height) * twipsPerPixel,
             twipsPerPixel, twipsPerPixel};
}

PicturePtr HeadlessPlatform::LoadPicture(const std::string& file) {
  // A decoded picture wins; when decoding is off or fails, a picture with only the header's size
  // is made, and nullptr when even that cannot be read. pictureLoads_ counts successes only.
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
  // The screen box is truncated to whole pixels, other bounds rounded edge by edge; both become
  // left, top, right, bottom.
  const RectPx px = form.Spec().CoversScreen() ? ScreenBox(screen_) : ToPixels(form.Bounds(), screen_.twipsPerPixelX, screen_.twipsPerPixelY);
  return {px.left, px.top, px.left + px.width, px.top + px.height};
}

std::unique_ptr<NativeWindow> HeadlessPlatform::CreateNativeWindow(Form& form) {
  return std::make_unique<Window>(*this, form);
}

bool HeadlessPlatform::TopLevelWindowExists(const std::string& caption) {
  return winapi::TopLevelWindowExists(caption);
}

std::int32_t HeadlessPlatform::ChangePointerCount(bool show) { return winapi::ChangePointerCount(show); }

std::optional<SizePx> HeadlessPlatform::HostWindowSize(std::int32_t hostWindow) {
  return winapi::WindowSize(hostWindow);
}

void HeadlessPlatform::OpenAddress(const std::string& address) { winapi::OpenWithShell(address); }

int HeadlessPlatform::Run() {
  DeliverPosted();
  return 0;
}

void HeadlessPlatform::OnNativeDestroyed(winapi::HWND32 hwnd) {
  // The application window's destruction ends the application.
  if (hwnd == appWindow_) {
    ApplicationClosed();
    return;
  }
  // Destroyed from outside (its parent pane went away): the window system unloads the form.
  // Our own unload destroys windows too; by then the form's window object is gone from the list.
  for (Window* w : std::vector<Window*>(windows_)) {
    if (w->Handle() == hwnd && std::find(windows_.begin(), windows_.end(), w) != windows_.end()) w->Owner().Unload();
  }
}

// Timers fire in due order up to and including end, each moving now_ to its due time and re-arming
// one interval later: from now_ 0 with interval 100, AdvanceMs(250) fires at 100 and 200 and
// leaves now_ at 250.
void HeadlessPlatform::AdvanceMs(long long ms) {
  const long long end = now_ + ms;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const TimerSlot& a, const TimerSlot& b) { return a.due < b.due; });
    if (next == timers_.end() || next->due > end) break;
    now_ = next->due;
    next->due += next->interval;
    // Copied before the call, since RaiseTimer may erase slots and leave `next` dangling.
    Form* form = next->form;
    const int element = next->element;
    form->RaiseTimer(element);  // may unload the form and so change timers_
  }
  now_ = end;
}

// Every timer element fires once whatever its interval, until the form unloads.
void HeadlessPlatform::TickTimers(Form& form) {
  for (std::size_t i = 0; i < form.ElementCount() && form.IsLoaded(); ++i) {
    if (form.At(static_cast<int>(i)).Kind() == ElementKind::Timer) form.RaiseTimer(static_cast<int>(i));
  }
}

void HeadlessPlatform::DeliverPosted() {
  auto& posted = standin::Posted();
  while (!posted.empty()) {
    // Each message is taken off the front before it is handled; only a close posted to the
    // application window does anything, and the rest are dropped.
    const standin::PostedMessage m = posted.front();
    posted.erase(posted.begin());
    if (m.hwnd == appWindow_ && m.msg == winapi::kWmClose) ApplicationClosed();
  }
}

}  // namespace toddle::host
