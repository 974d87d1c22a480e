// The element model in a browser page: the software platform's one window is the page's canvas,
// at 96 x devicePixelRatio DPI. Timers and frames run from the page's event loop (a timeout
// for the next tick, an animation frame for changes between ticks); a hidden page has nothing
// scheduled and its missed ticks are not made up. Run only schedules and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "backends/software/software_platform.h"

namespace toddle::web {

class CanvasPresenter;

class WebPlatform final : public software::SoftwarePlatform {
 public:
  // The canvas's size in device pixels and the display's DPI. As a wallpaper (`wallpaper`),
  // input ends nothing and the pointer stays, as in another program's window on X11.
  WebPlatform(int width, int height, int dpi, bool wallpaper, bool hidden);
  ~WebPlatform() override;

  // Schedules the first tick and frame; the page's event loop does the rest.
  int Run() override;

  // The page's events. Positions are device pixels of the canvas; `shift` is 1 Shift, 2 Ctrl,
  // 4 Alt; `buttons` 1 left, 2 right, 4 middle.
  void Key(int keyCode, int shift);
  void Press();
  void Move(int x, int y, int buttons, int shift);
  void Resize(int width, int height, int dpi);
  void SetHidden(bool hidden);

  // Called once, when the program has ended (the saver's window unloaded on input).
  void OnEnded(std::function<void()> ended) { ended_ = std::move(ended); }

  // How often the page woke the program (timeouts and animation frames), for the page's
  // counters: a hidden page must not.
  long long Wakeups() const { return wakeups_; }

 protected:
  void ShowPointer(bool show) override;
  void OnProcessEnded() override;

 private:
  static void OnTimeout(void* self);
  static int OnFrame(double time, void* self);
  // After every event: an animation frame when something is to be drawn, a timeout for the
  // next tick; nothing while hidden or ended.
  void Schedule();
  void Unschedule();
  void AfterInput();

  bool wallpaper_;
  bool hidden_;
  CanvasPresenter* presenter_ = nullptr;  // owned by the software platform
  long timeout_ = 0;                      // 0: none pending
  long long timeoutDue_ = 0;
  long frame_ = 0;
  long long wakeups_ = 0;
  bool endedNoted_ = false;
  std::function<void()> ended_;
};

}  // namespace toddle::web
