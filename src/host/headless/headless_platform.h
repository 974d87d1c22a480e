// The element model without a screen, for tests and tools: a manual clock that fires timers,
// scripted input, a configurable screen, pictures sized from the real picture files, and
// native windows kept in the Windows calls' stand-in table (so the system requests are the
// same Windows calls as on Win32, recorded).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/form.h"
#include "host/platform.h"
#include "host/winapi.h"

namespace toddle::host {

class HeadlessPlatform : public Platform {
 public:
  // 1024 x 768 pixels at 15 twips per pixel unless told otherwise.
  explicit HeadlessPlatform(ScreenMetrics screen = {1024 * 15.0f, 768 * 15.0f, 15, 15});
  ~HeadlessPlatform() override;

  // Arrangement.
  void SetScreen(const ScreenMetrics& screen) { screen_ = screen; }
  void SetScreenPixels(int width, int height, float twipsPerPixel);
  void SetCommandLine(std::u16string text) { commandLine_ = std::move(text); }
  void UseRandom(std::unique_ptr<RandomSource> random) { random_ = std::move(random); }
  // Where picture files are read from (their headers give the sizes).
  void SetPicturesDir(std::string dir) { picturesDir_ = std::move(dir); }
  // On: bitmaps and GIFs are decoded into PixelPicture, for software painting. Off (the
  // default): pictures carry only their size.
  void SetDecodePixels(bool on) { decodePixels_ = on; }

  // The hidden application window that owns every form's window.
  winapi::HWND32 ApplicationWindow() const { return appWindow_; }

  // Time: fires every due timer, in order of due time, as a real message loop would.
  void AdvanceMs(long long ms);
  // Fires every timer of the form once, in stored order.
  void TickTimers(Form& form);
  // Handles posted messages the way the application window does (WM_CLOSE ends everything).
  void DeliverPosted();

  // Counters for tests.
  int PictureLoads() const { return pictureLoads_; }
  int RepaintRequests() const { return repaints_; }

  // Platform.
  ScreenMetrics Screen() override { return screen_; }
  std::u16string CommandLine() override { return commandLine_; }
  PicturePtr LoadPicture(const std::string& file) override;
  RandomSource& Random() override { return *random_; }
  bool TopLevelWindowExists(const std::string& caption) override;
  std::int32_t ChangePointerCount(bool show) override;
  std::optional<SizePx> HostWindowSize(std::int32_t hostWindow) override;
  void OpenAddress(const std::string& address) override;
  std::unique_ptr<NativeWindow> CreateNativeWindow(Form& form) override;
  // There is no loop to wait in: delivers what has been posted and returns.
  int Run() override;

 private:
  class Window;
  struct TimerSlot {
    Form* form;
    int element;
    long long interval;
    long long due;
  };
  winapi::RECT32 PixelRect(const Form& form) const;
  void OnNativeDestroyed(winapi::HWND32 hwnd);

  Platform* previous_ = nullptr;
  ScreenMetrics screen_;
  std::u16string commandLine_;
  std::unique_ptr<RandomSource> random_;
  std::string picturesDir_;
  bool decodePixels_ = false;
  winapi::HWND32 appWindow_ = 0;
  std::vector<TimerSlot> timers_;
  std::vector<Window*> windows_;
  long long now_ = 0;
  int pictureLoads_ = 0;
  int repaints_ = 0;
};

// Reads a picture file's pixel size from its header (bitmap, GIF, icon, cursor).
// Returns false when the file is missing or not one of these.
bool ReadPictureSize(const std::string& path, int& width, int& height);

}  // namespace toddle::host
