// The element model without a screen, for tests and tools: the shipped software window (one
// window covering the screen, its dirty rectangles painted by the software painter, timers in
// one queue) on a manual clock, presented into a canvas kept in memory; a configurable screen;
// pictures read from the picture files, decoded into pixels when asked (else their size only).
// Input is scripted through the software platform's inputs (KeyDown, Click, PointerMoved,
// Resized, ...). What the unit tests need of Windows is beside it: standin_platform.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backends/software/presenter.h"
#include "backends/software/software_platform.h"
#include "raster/pixel_picture.h"
#include "raster/software_canvas.h"

namespace toddle::headless {

class HeadlessPlatform : public software::SoftwarePlatform {
 public:
  // 1024 x 768 pixels at 15 twips per pixel unless told otherwise.
  explicit HeadlessPlatform(model::ScreenMetrics screen = {1024 * 15.0f, 768 * 15.0f, 15, 15});

  // Arrangement. The screen is the window. Setting the screen changes it under the forms,
  // which read it at every use, as a display change does on Windows; resizing the window
  // is an event the form shown hears.
  void SetScreenPixels(int width, int height, float twipsPerPixel);
  void ResizeWindow(int width, int height);
  // Where picture files are read from (their headers give the sizes).
  void SetPicturesDir(std::string dir) { picturesDir_ = std::move(dir); }
  // On: bitmaps and GIFs are decoded into PixelPicture and the text is drawn, so that the
  // presented frame shows what a screen would. Off (the default): pictures carry only their
  // size, and painting fills the boxes.
  void SetDecodePixels(bool on);
  // The display's DPI (96 unless set), before a form loads: the forms keep their layout and
  // the window draws it at that scale.
  using software::SoftwarePlatform::SetDisplayDpi;

  // Time: fires every timer as it comes due, in order, as a loop that wakes on time does;
  // what each tick changed is presented after it.
  void AdvanceMs(long long ms);
  // Fires every timer of the form once, in stored order, each presented after it.
  void TickTimers(model::Form& form);

  // The frame presented last: the window's pixels (0xAARRGGBB); how many updates there were,
  // and the rectangles of the last one.
  const raster::SoftwareCanvas& Frame() const { return frame_.canvas; }
  int Presents() const { return frame_.submits; }
  const std::vector<model::RectPx>& LastPresented() const { return frame_.last; }
  // What the last update asked of the presenter: the canvases it handed out (their bounds, in
  // window pixels) and the rectangles it filled with the background.
  const std::vector<model::RectPx>& LastCanvases() const { return frame_.lastCanvases; }
  const std::vector<model::RectPx>& LastFills() const { return frame_.lastFills; }

  // The picture files in the pictures folder.
  model::PicturePtr LoadPicture(const std::string& file) override;
  long long NowMs() override { return now_; }

 private:
  // The window's pixels as the presenter leaves them, and what the updates asked of it.
  struct MemoryFrame {
    raster::SoftwareCanvas canvas{1, 1};
    int submits = 0;
    std::vector<model::RectPx> last, lastCanvases, lastFills;
  };
  // Each part painted in a canvas of its own is copied into the frame when the part ends.
  class MemoryPresenter final : public software::Presenter {
   public:
    explicit MemoryPresenter(MemoryFrame& frame) : frame_(frame) {}
    bool BeginUpdate() override;
    raster::SoftwareCanvas& BeginPart(const model::RectPx& area) override;
    void EndPart() override;
    void Fill(const model::RectPx& area, std::uint32_t color) override;
    void Submit(const std::vector<model::RectPx>& areas) override;

   private:
    MemoryFrame& frame_;
    raster::SoftwareCanvas part_{0, 0};
  };
  void FitFrame();

  MemoryFrame frame_;
  std::string picturesDir_;
  bool decodePixels_ = false;
  long long now_ = 0;
};

// Reads a picture file's pixel size from its header (bitmap, GIF, icon, cursor).
// Returns false when the file is missing or not one of these.
bool ReadPictureSize(const std::string& path, int& width, int& height);
// Decodes a picture file (bitmap or GIF) into pixels; nullptr when it is missing, damaged or
// of another kind.
std::shared_ptr<const raster::PixelPicture> DecodePictureFile(const std::string& path, const std::string& name);

}  // namespace toddle::headless
