// The X11 presenter: each painted part gets a canvas of its own size, put to the window when
// the part ends (through the connection, or from kSharedMemoryPixels up from an MIT-SHM
// segment kept for the run), and plain background is filled by the server; no image of the
// window is kept. Canvas pixels go as they are to a 32-bit true-colour window, converted by
// the visual's masks to any other.
#pragma once

#include "backends/x11/xlib.h"

#include <memory>
#include <vector>

#include "backends/software/presenter.h"
#include "model/geometry.h"
#include "raster/software_canvas.h"

namespace toddle::x11 {

// What decides how a window's pixels are laid out in an image for it.
struct PixelFormat {
  int visualClass = TrueColor;
  int depth = 24;
  int bitsPerPixel = 32;  // of the server's image format for that depth
  unsigned long redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

// Whether the canvas's 32-bit words can go to such a window as they are: true colour, 32 bits
// a pixel, red, green and blue where the canvas has them.
bool TakesCanvasPixels(const PixelFormat& format);

// The format of a window of `visual` at `depth` on `display`.
PixelFormat FormatOf(Display* display, Visual* visual, int depth);

class WindowPresenter final : public software::Presenter {
 public:
  WindowPresenter(Display* display, Window window, Visual* visual, int depth);
  ~WindowPresenter() override;
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  raster::SoftwareCanvas& BeginPart(const model::RectPx& area) override;
  void EndPart() override;
  void Fill(const model::RectPx& area, std::uint32_t color) override;
  void Submit(const std::vector<model::RectPx>& areas) override;

  // Parts of this many pixels (64 KiB) or more go through shared memory.
  static constexpr long kSharedMemoryPixels = 128 * 128;
  // The segment (1 MiB): seven steps of the sprite at 200 %, or three as it comes close,
  // before one round trip makes sure the server has read them. No part is larger than the
  // software window's largest canvas.
  static constexpr std::size_t kSegmentBytes = 1024 * 1024;
  static_assert(software::Presenter::kMaxPartPixels * 4 <= static_cast<long>(kSegmentBytes),
                "a part always fits in the shared-memory segment");
  // A canvas of up to this many pixels (64 KiB) is kept; a larger one is given back after an
  // update that needed less than half of it.
  static constexpr long kKeptCanvasPixels = 128 * 128;

 private:
  struct Shm;
  void PutShared();
  void PutPlain();
  // The segment, made on first use; false when shared memory cannot be used.
  bool Segment();
  unsigned long PixelOf(std::uint32_t color) const;

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  bool direct_;              // the canvas's pixels go as they are
  GC gc_;
  unsigned long foreground_ = 0;
  bool foregroundSet_ = false;
  raster::SoftwareCanvas canvas_{0, 0};  // parts that go through the connection
  raster::SoftwareCanvas shared_{0, 0};  // a part painted in the segment
  bool inSegment_ = false;   // the part being painted is in the segment
  long largestCanvas_ = 0;   // pixels, in this update
  bool sharedMemory_;        // the server offers MIT-SHM to this connection
  std::unique_ptr<Shm> shm_;
  std::vector<char> converted_;  // other visuals: a part's pixels in the visual's layout
};

}  // namespace toddle::x11
