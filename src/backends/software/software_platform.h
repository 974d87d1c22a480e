// The platform every backend that is not Win32 shares: one window that covers the screen,
// showing one form at a time (the full-screen saver), drawn by the software painter through
// the backend's presenter, the forms' timers in one queue, the pointer's display count, and
// the inputs a backend decodes from its events (keys, clicks, pointer moves, resizes,
// exposures, the window's close and destruction). A backend adds only its event decoding and
// its presenter; the POSIX ones run backends/software/event_loop.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "backends/software/presenter.h"
#include "backends/software/timer_queue.h"
#include "model/display_scale.h"
#include "model/events.h"
#include "model/host_services.h"
#include "model/platform.h"
#include "raster/software_canvas.h"

namespace toddle::software {

class EndingSignals;
class EventSource;
class SoftwareWindow;

class SoftwarePlatform : public model::Platform {
 public:
  // Installs itself as the current platform, with the text painter and a host that names
  // no request.
  SoftwarePlatform();
  // Unloads whatever is still loaded first, here for every software backend: no form may
  // keep a window or a timer that points into a platform that is gone. The presenter and the
  // text painter go after that.
  ~SoftwarePlatform() override;

  // The picture files built into the program, with their renders at twice the pixels.
  model::PicturePtr LoadPicture(const std::string& file) override;
  // Runs the event loop on the backend's events until the process ends (at once when the
  // backend watches none); the program's exit status.
  int Run() override;
  // The request the host names: "/s" for the daemons, which always run the saver.
  void SetCommandLine(std::u16string text) { request_.SetCommandLine(std::move(text)); }

  // The screen is the window: its pixels at the model's twips per pixel.
  model::ScreenMetrics Screen() override;
  model::RandomSource& Random() override { return *random_; }
  void UseRandom(std::unique_ptr<model::RandomSource> random) { random_ = std::move(random); }
  std::int32_t ChangePointerCount(bool show) override;
  // Only a form that covers the screen gets a window here, and one at a time.
  std::unique_ptr<model::NativeWindow> CreateNativeWindow(model::Form& form) override;

  // The window's size in the display's pixels, and the twips of one of them. The forms see
  // the layout they were designed for (15 twips to their pixel unless a headless model is
  // told otherwise) and the display draws it at its DPI: at 192 a display pixel is 7.5 twips.
  int WindowWidth() const { return width_; }
  int WindowHeight() const { return height_; }
  model::RectPx WindowBox() const { return {0, 0, width_, height_}; }
  int DisplayDpi() const { return dpi_; }
  float TwipsPerPixelX() const { return twipsPerPixelX_ * model::kDesignDpi / static_cast<float>(dpi_); }
  float TwipsPerPixelY() const { return twipsPerPixelY_ * model::kDesignDpi / static_cast<float>(dpi_); }
  // The window as the painter sees it: its size in twips, its display pixels' twips.
  model::ScreenMetrics PaintMetrics();

  // The form shown in the window; null while none is loaded.
  model::Form* WindowForm() const;

  // Inputs, decoded by the backend. Each one runs as one event: what the handler changed is
  // drawn by the next Present, and a close it asked for ends the process when it returns.
  void KeyDown(const model::KeyEvent& e);
  void Click();
  void PointerMoved(const model::MouseEvent& e);
  // The window's new size in pixels (at least 1 x 1), and the display's DPI when that
  // changes too (0: unchanged): all of it is drawn again and the form hears it at once.
  void Resized(int width, int height, int dpi = 0);
  // A part of the window to draw again (window pixels), e.g. after the server lost it.
  void Exposed(const model::RectPx& r);
  // The user closed the window (a window manager's close button): the application closes.
  void CloseRequested();
  // Held (toddle --hold, as the idle watcher runs it when the session is to lock): input does
  // not reach the forms and does not end the saver. The first that would (a key, a click, the
  // pointer at a third new place, as the saver counts moves) writes the line "input" on
  // standard output, and the backend lets go of what it holds for input (UserReturned); the
  // saver keeps drawing until a signal ends it, once the desktop's lock is up.
  void HoldOnInput() { hold_ = true; }
  // Whether a screen shows the window now, as the backend learns it (an output that shows
  // it and answers its frames, a display that is powered on). While none does, the forms'
  // timers wait: the animation stops and the process is not woken for them. Shown again, a
  // timer whose tick came due meanwhile fires at once (one tick, not the ones missed) and the
  // others go on as they were. Shown until a backend says otherwise.
  void ShownChanged(bool shown);
  bool Shown() const { return shown_; }
  // The window system destroyed the window, or the connection to it ended: nothing more is
  // drawn, its form unloads, and so the process ends. Once only.
  void WindowDestroyed();

  // The event loop's steps: fire every timer due now (the forms' and the backend's own); paint
  // what changed and hand it to the presenter as one update; how long until the next timer is
  // due (none: wait for events only).
  void FireDueTimers();
  void PaintChanges();
  // Whether the next PaintChanges has something to draw (a backend that is woken to present,
  // like the browser's animation frames, asks only then).
  bool NeedsPaint() const;
  // When the next timer the loop waits for is due (on NowMs' clock): the backend's own, and
  // the forms' while the window is shown; none: wait for events only.
  std::optional<long long> NextDueMs() const;
  std::optional<long long> MsUntilNextTimer();

  // For the software window.
  TimerQueue& Timers() { return timers_; }
  virtual long long NowMs();
  virtual std::intptr_t WindowId() const { return 0; }
  virtual void ShowWindow() {}
  void CloseAfterEvent() { closeAsked_ = true; }
  void WindowGone(SoftwareWindow& window);

 protected:
  // The size the window starts with, before any form loads.
  void SetWindowSize(int width, int height);
  // The display's DPI, before any form loads (96 unless set; out of 24..2400, 96).
  void SetDisplayDpi(int dpi);
  void SetTwipsPerPixel(float x, float y) {
    twipsPerPixelX_ = x;
    twipsPerPixelY_ = y;
  }
  // The whole window is drawn again at the next PaintChanges.
  void RedrawAll();
  // Where painting goes from now on; the window is painted whole into a new presenter.
  void UsePresenter(std::unique_ptr<Presenter> presenter);
  // Nothing is painted until the next UsePresenter (the surface it drew on is gone).
  void DropPresenter() { presenter_.reset(); }
  bool HasPresenter() const { return presenter_ != nullptr; }
  // Off: text elements are painted as their boxes only (a model that draws no pixels).
  void SetDrawsText(bool on) { drawText_ = on; }
  // The events Run waits for, and the signals that end it.
  void WatchEvents(EventSource& source, EndingSignals& signals) {
    source_ = &source;
    signals_ = &signals;
  }
  // The host that names the request alone, for a platform that offers more around it.
  model::HostServices& RequestHost() { return request_; }
  // The status Run returns: not 0 once the backend has ended on a fault of its own.
  void SetExitStatus(int status) { exitStatus_ = status; }
  // The pointer is shown (count 0 or more) or hidden over the window.
  virtual void ShowPointer(bool /*show*/) {}
  // The window is gone: nothing more is drawn.
  bool WindowLost() const { return windowLost_; }
  // Held, the user came back: the backend lets go of the keyboard and the pointer (the
  // desktop's locker takes them next).
  virtual void UserReturned() {}
  // The backend's own timer, on the loop's clock (NowMs): BackendDue runs once `dueMs` has come,
  // as a form's timer does, until the backend sets it again. A new time replaces the one set;
  // none stops it.
  void SetBackendTimer(std::optional<long long> dueMs) { backendDue_ = dueMs; }
  virtual void BackendDue() {}

 private:
  void CloseIfAsked();

  model::Platform* previous_ = nullptr;
  std::unique_ptr<model::RandomSource> random_;
  model::RequestOnlyHost request_;
  TimerQueue timers_;
  SoftwareWindow* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<raster::TextPainter> text_;
  bool drawText_ = true;
  EventSource* source_ = nullptr;
  EndingSignals* signals_ = nullptr;
  int exitStatus_ = 0;
  int width_ = 1, height_ = 1;
  float twipsPerPixelX_ = 15, twipsPerPixelY_ = 15;
  int dpi_ = model::kDesignDpi;
  std::int32_t pointerCount_ = 0;
  bool closeAsked_ = false;
  bool windowLost_ = false;
  // Held: whether the user came back, and the pointer's moves counted until then.
  bool HeldInput(const model::MouseEvent* moved);
  bool hold_ = false, returned_ = false;
  int heldMoves_ = 0;
  std::optional<std::pair<float, float>> heldAt_;
  bool shown_ = true;
  std::optional<long long> backendDue_;
};

}  // namespace toddle::software
