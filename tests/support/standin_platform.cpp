// The Windows stand-in beside the headless model.
#include "support/standin_platform.h"

#include <algorithm>

#include "model/form.h"
#include "winapi/winapi_requests.h"
#include "winapi/winapi_standin.h"

namespace toddle::standin {
namespace recorded = winapi::standin;

// A form's window: its row in the stand-in's table, and the software window underneath when
// the form covers the screen.
class StandInPlatform::Window final : public model::NativeWindow {
 public:
  Window(StandInPlatform& platform, model::Form& form, std::unique_ptr<model::NativeWindow> drawn)
      : platform_(platform), form_(form), drawn_(std::move(drawn)) {
    // Borderless windows are popups, bordered ones overlapped windows, as on Win32.
    const std::int32_t style = form.Spec().border == model::FormBorder::Borderless ? winapi::kWsPopup : 0x00CF0000;
    handle_ = recorded::CreateWindow(form.Caption(), platform.PixelRect(form), style, 0, platform.appWindow_);
    platform.windows_.push_back(this);
  }

  ~Window() override {
    drawn_.reset();
    auto& windows = platform_.windows_;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // Our own unload destroys the window; one destroyed from outside is gone already.
    if (recorded::Find(handle_)) recorded::DestroyWindow(handle_);
  }

  std::intptr_t Id() const override { return handle_; }
  model::Form& Owner() const { return form_; }

  void Show() override {
    if (drawn_) drawn_->Show();
  }

  void FormChanged() override {
    if (drawn_) drawn_->FormChanged();
    recorded::Window* w = recorded::Find(handle_);
    if (!w) return;
    w->title = form_.Caption();
    if (!form_.Spec().CoversScreen()) {
      // Position values count from the parent's corner once the window is a child.
      const winapi::RECT32 r = platform_.PixelRect(form_);
      winapi::RECT32 origin{};
      if (const recorded::Window* p = recorded::Find(w->parent)) origin = p->rect;
      w->rect = {origin.left + r.left, origin.top + r.top, origin.left + r.right, origin.top + r.bottom};
    }
  }

  void ElementChanged(model::Element& element, const model::RectF& before, bool wasShowing) override {
    if (drawn_) drawn_->ElementChanged(element, before, wasShowing);
  }
  void ChangesDone() override {
    if (drawn_) drawn_->ChangesDone();
  }

  void CloseApplication() override { winapi::PostCloseToOwner(handle_); }

 private:
  StandInPlatform& platform_;
  model::Form& form_;
  std::unique_ptr<model::NativeWindow> drawn_;
  winapi::HWND32 handle_ = 0;
};

StandInPlatform::StandInPlatform(model::ScreenMetrics screen) : headless::HeadlessPlatform(screen), host_(RequestHost()) {
  recorded::Reset();
  recorded::SetDestroyObserver([this](winapi::HWND32 h) { OnNativeDestroyed(h); });
  appWindow_ = recorded::CreateWindow("Toddle", {0, 0, 0, 0}, 0);
  UseHost(host_);
}

StandInPlatform::~StandInPlatform() {
  model::Form::UnloadAll();
  recorded::SetDestroyObserver(nullptr);
}

std::int32_t StandInPlatform::ChangePointerCount(bool show) { return winapi::ChangePointerCount(show); }

// A form that covers the screen is the whole screen; any other is its bounds in pixels.
winapi::RECT32 StandInPlatform::PixelRect(const model::Form& form) const {
  const model::ScreenMetrics screen = const_cast<StandInPlatform*>(this)->Screen();
  const model::RectPx px = form.Spec().CoversScreen()
                        ? model::RectPx{0, 0, static_cast<int>(model::ClampToPixelRange(screen.width / screen.twipsPerPixelX)),
                                 static_cast<int>(model::ClampToPixelRange(screen.height / screen.twipsPerPixelY))}
                        : model::ToPixels(form.Bounds(), screen.twipsPerPixelX, screen.twipsPerPixelY);
  return {px.left, px.top, px.left + px.width, px.top + px.height};
}

std::unique_ptr<model::NativeWindow> StandInPlatform::CreateNativeWindow(model::Form& form) {
  std::unique_ptr<model::NativeWindow> drawn;
  if (form.Spec().CoversScreen()) {
    drawn = headless::HeadlessPlatform::CreateNativeWindow(form);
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
  auto& posted = recorded::Posted();
  while (!posted.empty()) {
    const recorded::PostedMessage m = posted.front();
    posted.erase(posted.begin());
    if (m.hwnd == appWindow_ && m.msg == winapi::kWmClose) ApplicationClosed();
  }
}

}  // namespace toddle::standin
