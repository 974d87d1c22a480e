// The platform every software backend shares: the window's inputs, its paint and timers, and
// what each backend would otherwise own again (presenter, text painter, pictures, the run).
#include "backends/software/software_platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "backends/software/event_loop.h"
#include "backends/software/software_window.h"
#include "model/form.h"
#include "raster/rendered_text.h"
#include "raster/pictures.h"

namespace toddle::software {

using model::Form;
using model::PixelsToTwips;
using model::ScreenMetrics;

using model::SetCurrentPlatform;

SoftwarePlatform::SoftwarePlatform()
    : random_(std::make_unique<model::ClockRandom>()), text_(std::make_unique<raster::RenderedTextPainter>()) {
  // The platform this one replaces is kept, so the destructor can make it current again.
  previous_ = SetCurrentPlatform(this);
  UseHost(request_);
}

SoftwarePlatform::~SoftwarePlatform() {
  Form::UnloadAll();
  // The previous platform is put back only after the unload, so forms still see this one as
  // current while they unload.
  SetCurrentPlatform(previous_);
}

model::PicturePtr SoftwarePlatform::LoadPicture(const std::string& file) { return raster::BuiltInPicture(file); }

int SoftwarePlatform::Run() {
  if (source_ && signals_) EventLoop::RunOn(*this, *source_, *signals_);
  return exitStatus_;
}

ScreenMetrics SoftwarePlatform::Screen() {
  // The size is given in twips at the display's twips per pixel (7.5 at 192 DPI with 15 set), but
  // the form is told the design twips per pixel, so it lays out as designed.
  return {PixelsToTwips(width_, TwipsPerPixelX()), PixelsToTwips(height_, TwipsPerPixelY()), twipsPerPixelX_,
          twipsPerPixelY_};
}

ScreenMetrics SoftwarePlatform::PaintMetrics() {
  const ScreenMetrics screen = Screen();
  // The same size, but with the display's twips per pixel, so the painter maps twips onto display
  // pixels.
  return {screen.width, screen.height, TwipsPerPixelX(), TwipsPerPixelY()};
}

std::int32_t SoftwarePlatform::ChangePointerCount(bool show) {
  // The count starts at 0, so the pointer shows until a hide makes it -1; two hides and one show
  // leave -1, still hidden.
  pointerCount_ += show ? 1 : -1;
  ShowPointer(pointerCount_ >= 0);
  return pointerCount_;
}

std::unique_ptr<model::NativeWindow> SoftwarePlatform::CreateNativeWindow(Form& form) {
  // A null window is the refusal: a second window, any window after the first was lost, or a form
  // smaller than the screen.
  if (window_ || windowLost_ || !form.Spec().CoversScreen()) return nullptr;
  auto window = std::make_unique<SoftwareWindow>(*this, form);
  window_ = window.get();
  return window;
}

void SoftwarePlatform::WindowGone(SoftwareWindow& window) {
  // Only the current window clears the pointer, so an older window going away leaves a newer one
  // in place.
  if (window_ == &window) window_ = nullptr;
}

Form* SoftwarePlatform::WindowForm() const { return window_ ? &window_->Owner() : nullptr; }

long long SoftwarePlatform::NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the wall clock is set, so timers keep their spacing.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SoftwarePlatform::SetWindowSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

// A DPI of 300 is kept, while 10 or 5000 become the design DPI, which also keeps the division in
// TwipsPerPixelX away from zero.
void SoftwarePlatform::SetDisplayDpi(int dpi) { dpi_ = dpi >= 24 && dpi <= 2400 ? dpi : model::kDesignDpi; }

void SoftwarePlatform::RedrawAll() {
  if (window_) window_->InvalidateAll();
}

void SoftwarePlatform::UsePresenter(std::unique_ptr<Presenter> presenter) {
  presenter_ = std::move(presenter);
  // A new presenter holds nothing yet, so the whole window is marked dirty.
  if (presenter_) RedrawAll();
}

void SoftwarePlatform::KeyDown(const model::KeyEvent& e) {
  // While held, input is swallowed before any handler, and CloseIfAsked runs after the handler so
  // a close it asked for happens once it returns.
  if (HeldInput(nullptr)) return;
  if (Form* form = WindowForm()) form->RaiseKeyDown(e);
  CloseIfAsked();
}

void SoftwarePlatform::Click() {
  if (HeldInput(nullptr)) return;
  if (Form* form = WindowForm()) form->RaiseClick();
  CloseIfAsked();
}

void SoftwarePlatform::PointerMoved(const model::MouseEvent& e) {
  if (HeldInput(&e)) return;
  if (Form* form = WindowForm()) form->RaiseMouseMove(e);
  CloseIfAsked();
}

// Returns false only when not held. A key or click reports at once; moves to (1,1), (1,1), (2,2),
// (3,3) count 1, 1, 2, 3, and only the last reports.
bool SoftwarePlatform::HeldInput(const model::MouseEvent* moved) {
  if (!hold_) return false;
  if (returned_) return true;
  if (moved) {
    // A move counts where the pointer is somewhere new; the third ends the saver, as the
    // saver's own count does.
    const std::pair<float, float> at{moved->x, moved->y};
    // An empty position differs from any pair, so the first move counts.
    if (heldAt_ != at) ++heldMoves_;
    heldAt_ = at;
    if (heldMoves_ <= 2) return true;
  }
  // Set before writing, so all later input returns at the check above and the line is written
  // once.
  returned_ = true;
  static const char kLine[] = "input\n";
  // The watcher reads it; a closed pipe (a watcher gone) is no fault of the saver's.
  const ssize_t written = write(STDOUT_FILENO, kLine, sizeof kLine - 1);
  (void)written;
  UserReturned();
  return true;
}

void SoftwarePlatform::Resized(int width, int height, int dpi) {
  width = std::max(1, width);
  height = std::max(1, height);
  const int before = dpi_;
  if (dpi) SetDisplayDpi(dpi);
  // The DPI is applied before comparing, so a DPI change alone still redraws, while a repeated,
  // unchanged size does nothing.
  if (width == width_ && height == height_ && dpi_ == before) return;
  SetWindowSize(width, height);
  // Before a window exists only the size is recorded; the window starts fully dirty anyway.
  if (!window_) return;
  window_->InvalidateAll();
  const ScreenMetrics screen = Screen();
  window_->Owner().RaiseResize({screen.width, screen.height});
  CloseIfAsked();
}

void SoftwarePlatform::Exposed(const model::RectPx& r) {
  if (window_) window_->Invalidate(r);
}

void SoftwarePlatform::CloseRequested() {
  closeAsked_ = true;
  CloseIfAsked();
}

void SoftwarePlatform::WindowDestroyed() {
  if (windowLost_) return;
  // Marked first, so a second call returns and no new window is made.
  windowLost_ = true;
  // The presenter goes before the form unloads, so nothing is painted onto the surface that is
  // gone.
  presenter_.reset();
  if (window_) window_->Owner().Unload();
  CloseIfAsked();
}

void SoftwarePlatform::ShownChanged(bool shown) { shown_ = shown; }

void SoftwarePlatform::CloseIfAsked() {
  if (!closeAsked_) return;
  // Cleared before ApplicationClosed, so a call made while it runs does not close again.
  closeAsked_ = false;
  ApplicationClosed();
}

void SoftwarePlatform::FireDueTimers() {
  const long long now = NowMs();
  while (shown_ && !ProcessEnded() && timers_.FireOne(now)) CloseIfAsked();
  if (!ProcessEnded() && backendDue_ && *backendDue_ <= now) {
    // Reset before BackendDue, so the handler can set a new time without it being wiped.
    backendDue_.reset();
    BackendDue();
    CloseIfAsked();
  }
}

void SoftwarePlatform::PaintChanges() {
  if (window_ && presenter_ && !windowLost_) window_->Paint(*presenter_, drawText_ ? text_.get() : nullptr);
}

bool SoftwarePlatform::NeedsPaint() const { return window_ && presenter_ && !windowLost_ && window_->HasDirty(); }

std::optional<long long> SoftwarePlatform::NextDueMs() const {
  std::optional<long long> due = shown_ ? timers_.NextDue() : std::nullopt;
  // Forms due at 500 and the backend at 300 give 300; hidden, only the backend's 300 counts.
  if (backendDue_) due = due ? std::min(*due, *backendDue_) : *backendDue_;
  return due;
}

std::optional<long long> SoftwarePlatform::MsUntilNextTimer() {
  const std::optional<long long> due = NextDueMs();
  if (!due) return std::nullopt;
  // An overdue timer gives 0: with the timer due at 1000 and now at 1040, the loop does not wait.
  return std::max(0LL, *due - NowMs());
}

}  // namespace toddle::software
