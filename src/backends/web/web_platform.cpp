// The browser backend: the page's events into the software platform's inputs, its timers and
// frames on the page's event loop, and the canvas presenter.
#include "backends/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include "backends/web/canvas_presenter.h"
#include "model/geometry.h"

// The pointer over the canvas: hidden while the saver's count is below 0.
EM_JS(void, toddle_page_pointer, (int show), { Module.canvas.style.cursor = show ? "" : "none"; });

namespace toddle::web {

WebPlatform::WebPlatform(int width, int height, int dpi, bool wallpaper, bool hidden)
    : wallpaper_(wallpaper), hidden_(hidden) {
  SetWindowSize(width, height);
  SetDisplayDpi(dpi);
  auto presenter = std::make_unique<CanvasPresenter>();
  presenter_ = presenter.get();
  UsePresenter(std::move(presenter));
  // A page is started to save the screen: the saver's request.
  SetCommandLine(u"/s");
}

WebPlatform::~WebPlatform() { Unschedule(); }

int WebPlatform::Run() {
  Schedule();
  return 0;
}

void WebPlatform::Key(int keyCode, int shift) {
  if (wallpaper_ || ProcessEnded()) return;
  KeyDown({static_cast<std::int16_t>(keyCode & 0xFF), static_cast<std::int16_t>(shift & 7)});
  AfterInput();
}

void WebPlatform::Press() {
  if (wallpaper_ || ProcessEnded()) return;
  Click();
  AfterInput();
}

void WebPlatform::Move(int x, int y, int buttons, int shift) {
  if (wallpaper_ || ProcessEnded()) return;
  model::MouseEvent m;
  m.button = static_cast<std::int16_t>(buttons & 7);
  m.shift = static_cast<std::int16_t>(shift & 7);
  m.x = model::PixelsToTwips(x, TwipsPerPixelX());
  m.y = model::PixelsToTwips(y, TwipsPerPixelY());
  PointerMoved(m);
  AfterInput();
}

void WebPlatform::Resize(int width, int height, int dpi) {
  if (ProcessEnded()) return;
  Resized(width, height, dpi);
  AfterInput();
}

void WebPlatform::SetHidden(bool hidden) {
  hidden_ = hidden;
  if (hidden) {
    Unschedule();
    return;
  }
  // The canvas may have been discarded meanwhile: it is drawn whole again.
  RedrawAll();
  Schedule();
}

void WebPlatform::ShowPointer(bool show) {
  if (!wallpaper_) toddle_page_pointer(show ? 1 : 0);
}

void WebPlatform::OnProcessEnded() {
  Unschedule();
  DropPresenter();
  presenter_ = nullptr;
}

void WebPlatform::AfterInput() {
  if (ProcessEnded()) {
    if (!endedNoted_) {
      endedNoted_ = true;
      if (ended_) ended_();
    }
    return;
  }
  Schedule();
}

void WebPlatform::OnTimeout(void* self) {
  auto& p = *static_cast<WebPlatform*>(self);
  p.timeout_ = 0;
  ++p.wakeups_;
  p.FireDueTimers();
  // What the tick changed is drawn now, in the timer's task: the canvas shows it at the
  // browser's next frame anyway, and asking for a frame callback on every tick as well costs
  // the browser a second wake-up and more CPU than the drawing itself. Frames are asked for
  // only for changes that come between ticks (a resize, the page shown again).
  if (!p.ProcessEnded() && p.NeedsPaint()) {
    if (p.frame_) emscripten_cancel_animation_frame(p.frame_);
    p.frame_ = 0;
    p.PaintChanges();
  }
  p.AfterInput();
}

int WebPlatform::OnFrame(double /*time*/, void* self) {
  auto& p = *static_cast<WebPlatform*>(self);
  p.frame_ = 0;
  ++p.wakeups_;
  p.PaintChanges();
  p.AfterInput();
  return EM_FALSE;  // one frame; the next is asked for when something changes
}

void WebPlatform::Schedule() {
  if (hidden_ || ProcessEnded()) {
    Unschedule();
    return;
  }
  if (!frame_ && NeedsPaint()) frame_ = emscripten_request_animation_frame(&WebPlatform::OnFrame, this);
  const std::optional<long long> wait = MsUntilNextTimer();
  if (!wait) {
    if (timeout_) emscripten_clear_timeout(timeout_);
    timeout_ = 0;
    return;
  }
  const long long due = NowMs() + *wait;
  if (timeout_ && timeoutDue_ == due) return;
  if (timeout_) emscripten_clear_timeout(timeout_);
  timeoutDue_ = due;
  timeout_ = emscripten_set_timeout(&WebPlatform::OnTimeout, static_cast<double>(*wait), this);
}

void WebPlatform::Unschedule() {
  if (timeout_) emscripten_clear_timeout(timeout_);
  if (frame_) emscripten_cancel_animation_frame(frame_);
  timeout_ = 0;
  frame_ = 0;
}

}  // namespace toddle::web
