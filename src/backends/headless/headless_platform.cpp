// The headless backend: the software window presented into a frame in memory, on a manual clock.
#include "backends/headless/headless_platform.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/form.h"
#include "raster/picture_pixels.h"
#include "model/picture_header.h"
#include "raster/pictures.h"

#ifndef TODDLE_PICTURES_DIR
// A relative path, so it is read against the process's working directory unless the build defines
// another.
#define TODDLE_PICTURES_DIR "src/program/saver/pictures"
#endif

namespace toddle::headless {

using model::Form;
using model::Intersect;
using model::RectPx;
using raster::PictureBytes;

using raster::SoftwareCanvas;

// Reads at most 32 header bytes and hands on only as many as arrived (gcount), so a missing or
// short file gives PictureSize a short or empty span to reject.
bool ReadPictureSize(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[32] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return raster::PictureSize({header, static_cast<std::size_t>(in.gcount())}, width, height);
}

// The default screen gives 1024*15 / 15 = 1024 by 768 pixels. The frame is fitted before the
// presenter is made, since the presenter keeps a reference to it.
HeadlessPlatform::HeadlessPlatform(model::ScreenMetrics screen) : picturesDir_(TODDLE_PICTURES_DIR) {
  SetTwipsPerPixel(screen.twipsPerPixelX, screen.twipsPerPixelY);
  SetWindowSize(static_cast<int>(screen.width / screen.twipsPerPixelX),
                static_cast<int>(screen.height / screen.twipsPerPixelY));
  SetDrawsText(false);
  FitFrame();
  UsePresenter(std::make_unique<MemoryPresenter>(frame_));
}

// Clears the records so that they describe only this update.
bool HeadlessPlatform::MemoryPresenter::BeginUpdate() {
  frame_.lastCanvases.clear();
  frame_.lastFills.clear();
  return true;
}

// One canvas is reused for every part and reshaped to each part's area.
SoftwareCanvas& HeadlessPlatform::MemoryPresenter::BeginPart(const RectPx& area) {
  part_.Reshape(area);
  frame_.lastCanvases.push_back(area);
  return part_;
}

// Only the overlap with the frame is copied, so a part reaching past the window's edge is clipped.
void HeadlessPlatform::MemoryPresenter::EndPart() {
  frame_.canvas.CopyFrom(part_, Intersect(part_.Bounds(), frame_.canvas.Bounds()));
}

// The whole area is recorded, but only its part inside the frame is filled.
void HeadlessPlatform::MemoryPresenter::Fill(const RectPx& area, std::uint32_t color) {
  frame_.lastFills.push_back(area);
  frame_.canvas.Fill(Intersect(area, frame_.canvas.Bounds()), color);
}

void HeadlessPlatform::MemoryPresenter::Submit(const std::vector<RectPx>& areas) {
  ++frame_.submits;
  frame_.last = areas;
}

// A new canvas is made only when the size differs, and its old pixels are lost; that is why
// SetScreenPixels calls RedrawAll after it.
void HeadlessPlatform::FitFrame() {
  if (frame_.canvas.Width() != WindowWidth() || frame_.canvas.Height() != WindowHeight()) {
    frame_.canvas = SoftwareCanvas(WindowWidth(), WindowHeight());
  }
}

void HeadlessPlatform::SetScreenPixels(int width, int height, float twipsPerPixel) {
  SetTwipsPerPixel(twipsPerPixel, twipsPerPixel);
  SetWindowSize(width, height);
  FitFrame();
  RedrawAll();
  PaintChanges();
}

void HeadlessPlatform::ResizeWindow(int width, int height) {
  Resized(width, height);
  FitFrame();
  PaintChanges();
}

// Decoding also turns text drawing on.
void HeadlessPlatform::SetDecodePixels(bool on) {
  decodePixels_ = on;
  SetDrawsText(on);
}

namespace {

// A file's bytes, copied; none when it cannot be read.
PictureBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return PictureBytes::Copy({bytes.data(), bytes.size()});
}

}  // namespace

std::shared_ptr<const raster::PixelPicture> DecodePictureFile(const std::string& path, const std::string& name) {
  const PictureBytes bytes = ReadBytes(path);
  return raster::DecodePicture(bytes.Get(), name);
}

model::PicturePtr HeadlessPlatform::LoadPicture(const std::string& file) {
  PictureBytes bytes = ReadBytes(picturesDir_ + "/" + file);
  if (!bytes.Get().data) return nullptr;
  // The 2x render is read only when decoding; when it is missing, the bytes are empty.
  PictureBytes render2x = decodePixels_ ? ReadBytes(picturesDir_ + "/" + model::RenderName(file, 2)) : PictureBytes();
  return raster::PictureFromBytes(std::move(bytes), file, std::move(render2x), decodePixels_);
}

// Example: now_ 0, advancing 100, a timer due at 40 that re-arms every 40 fires at 40 and 80; its
// next due time, 120, ends the loop, and now_ becomes 100. The max keeps an overdue timer from
// moving the clock back.
void HeadlessPlatform::AdvanceMs(long long ms) {
  const long long end = now_ + ms;
  for (;;) {
    const std::optional<long long> due = NextDueMs();
    if (!due || *due > end) break;
    now_ = std::max(now_, *due);
    FireDueTimers();
    PaintChanges();
  }
  now_ = end;
}

void HeadlessPlatform::TickTimers(Form& form) {
  for (const Form::TimerSlot& t : form.Timers()) {
    // A tick may unload the form; once it has, the remaining timers are skipped.
    if (!form.IsLoaded()) break;
    form.RaiseTimer(t.element);
    PaintChanges();
  }
}

}  // namespace toddle::headless
