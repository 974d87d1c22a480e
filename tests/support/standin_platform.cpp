// The Windows stand-in beside the headless model.
#include "support/standin_platform.h"

#include <algorithm>

#include "model/form.h"
#include "winapi/winapi_requests.h"
#include "winapi/winapi_standin.h"

namespace toddle::host {
namespace standin = winapi::standin;

// A form's window: its row in the stand-in's table, and the software window underneath when
// the form covers the screen.
class StandInPlatform::Window final : public NativeWindow {
 public:
  Window(StandInPlatform& platform, Form& form, std::unique_ptr<NativeWindow> drawn)
      : platform_(platform), form_(form), drawn_(std::move(drawn)) {
    // Borderless windows are popups, bordered ones overlapped windows, as on Win32.
    const std::int32_t style = form.Spec().border == FormBorder::Borderless ? winapi::kWsPopup : 0x00CF0000;
    handle_ = standin::CreateWindow(form.Caption(), platform.PixelRect(form), style, 0, platform.appWindow_);
    platform.windows_.push_back(this);
  }

  ~Window() override {
    drawn_.reset();
    auto& windows = platform_.windows_;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // Our own unload destroys the window; one destroyed from outside is gone already.
    if (standin::Find(handle_)) standin::DestroyWindow(handle_);
  }

  std::intptr_t Id() const override { return handle_; }
  Form& Owner() const { return form_; }

  void Show() override {
    if (drawn_) drawn_->Show();
  }

  void FormChanged() override {
    if (drawn_) drawn_->FormChanged();
    standin::Window* w = standin::Find(handle_);
    if (!w) return;
    w->title = form_.Caption();
    if (!form_.Spec().CoversScreen()) {
      // Position values count from the parent's corner once the window is a child.
      const winapi::RECT32 r = platform_.PixelRect(form_);
      winapi::RECT32 origin{};
      if (const standin::Window* p = standin::Find(w->parent)) origin = p->rect;
      w->rect = {origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
    }
  }

  void ElementChanged(Element& element, const RectF& before, bool wasShowing) override {
    if (drawn_) drawn_->ElementChanged(element, before, wasShowing);
  }
  void ChangesDone() override {
    if (drawn_) drawn_->ChangesDone();
  }

  void CloseApplication() override { winapi::PostCloseToOwner(handle_); }

 private:
  StandInPlatform& platform_;
  Form& form_;
  std::unique_ptr<NativeWindow> drawn_;
  winapi::HWND32 handle_ = 0;
};

StandInPlatform::StandInPlatform(ScreenMetrics screen) : HeadlessPlatform(screen), host_(RequestHost()) {
  standin::Reset();
  standin::SetDestroyObserver([this](winapi::HWND32 h) { OnNativeDestroyed(h); });
  appWindow_ = standin::CreateWindow("Toddle", {0, 0, 0, 0}, 0);
  UseHost(host_);
}

StandInPlatform::~StandInPlatform() {
  Form::UnloadAll();
  standin::SetDestroyObserver(nullptr);
}

std::int32_t StandInPlatform::ChangePointerCount(bool show) { return winapi::ChangePointerCount(show); }

// A form that covers the screen is the whole screen; any other is its bounds in pixels.
winapi::RECT32 StandInPlatform::PixelRect(const Form& form) const {
  const ScreenMetrics screen = const_cast<StandInPlatform*>(this)->Screen();
  const RectPx px = form.Spec().CoversScreen()
                        ? RectPx{0, 0, static_cast<int>(ClampToPixelRange(screen.width / screen.twipsPerPixelX)),
                                 static_cast<int>(ClampToPixelRange(screen.height / screen.twipsPerPixelY))}
                        : ToPixels(form.Bounds(), screen.twipsPerPixelX, screen.twipsPerPixelY);
  return {px.left, px.top, px.left + px.width, px.top + px.height};
}

std::unique_ptr<NativeWindow> StandInPlatform::CreateNativeWindow(Form& form) {
  std::unique_ptr<NativeWindow> drawn;
  if (form.Spec().CoversScreen()) {
    drawn = HeadlessPlatform::CreateNativeWindow(form);
    if (!drawn) return nullptr;
  }
  return std::make_unique<Window>(*this, form, std::move(drawn));
}

int StandInPlatform::Run() {
  DeliverPosted();
  return 0;
}

void StandInPlatform::OnNativeDestroyed(winapi::HWND32 hwnd) {
  if (hwnd == appWindow_) {
    ApplicationClosed();
    return;
  }
  // Destroyed from outside (its parent pane went away): the window system unloads the form.
  // Our own unload destroys windows too; by then the form's window object is gone from the list.
  for (Window* w : std::vector<Window*>(windows_)) {
    if (w->Id() == hwnd && std::find(windows_.begin(), windows_.end(), w) != windows_.end()) w->Owner().Unload();
  }
}

void StandInPlatform::DeliverPosted() {
  auto& posted = standin::Posted();
  while (!posted.empty()) {
    const standin::PostedMessage m = posted.front();
    posted.erase(posted.begin());
    if (m.hwnd == appWindow_ && m.msg == winapi::kWmClose) ApplicationClosed();
  }
}

}  // namespace toddle::host
