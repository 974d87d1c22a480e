// A window's pixels, kept in a software canvas and put to the window a rectangle at a time.
// Large rectangles (a whole new window, the intro on a large screen) go through shared memory
// (MIT-SHM) when the server offers it for this connection; small ones, like the sprite's step
// on every tick, through the connection, which measured cheaper for both sides (benchmarks/
// bench_hack.sh). The canvas's 0xAARRGGBB pixels go as they are to a 24- or 32-bit
// true-colour window (every desktop's); other visuals get them converted by the masks.
#pragma once

#include "host/x11/xlib.h"

#include <memory>
#include <vector>

#include "host/geometry.h"
#include "host/software/presenter.h"
#include "host/software_canvas.h"

namespace toddle::x11 {

class WindowImage final : public host::Presenter {
 public:
  // The canvas has the window's size, up to kMaxSide pixels a side; it starts black.
  WindowImage(Display* display, Window window, Visual* visual, int depth, int width, int height);
  ~WindowImage() override;
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  // The presenter: the whole window's canvas, and a put per rectangle.
  host::SoftwareCanvas& CanvasFor(const host::RectPx&) override { return canvas_; }
  void Present(const std::vector<host::RectPx>& areas) override {
    for (const host::RectPx& r : areas) Put(r);
  }

  // Larger sides are not painted: a window of any size costs at most 256 MiB of canvas.
  static constexpr int kMaxSide = 8192;
  // Rectangles of this many pixels (256 KiB) or more go through shared memory.
  static constexpr long kSharedMemoryPixels = 256 * 256;

  host::SoftwareCanvas& Canvas() { return canvas_; }
  bool SharedMemory() const { return shm_ != nullptr; }

  // Puts the canvas's pixels of `r` (clipped to the canvas) at the same place in the window.
  void Put(const host::RectPx& r);

 private:
  struct Shm;
  void UseSharedMemory();
  void MakePlainImage();
  bool Direct() const;
  void Convert(const host::RectPx& r);

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_;
  host::SoftwareCanvas canvas_;
  std::unique_ptr<Shm> shm_;
  XImage* plain_ = nullptr;  // the image that plain puts go through
};

}  // namespace toddle::x11
