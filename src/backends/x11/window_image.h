// The X11 presenter: each part of the window the painter draws gets a canvas of its own size,
// put to the window when it is handed back, and plain background is filled by the server. So
// the hack keeps no image of the window: what it holds is the size of what it paints (the
// sprite's box, the intro's), whatever the screen.
//
// Parts below kSharedMemoryPixels, like the sprite's step on every tick at 100 %, are painted
// in a canvas of their size and go through the connection; larger ones (the intro's title,
// the sprite on a 200 % screen or close up) are painted straight into a shared-memory segment
// (MIT-SHM) when the server offers it for this connection, which measured cheaper for both
// sides from about that size (README, Performance). The segment is used in turn and given
// back at the first update that puts nothing through it, so that a saver whose parts are small
// holds none; a large canvas is given back after an update that needed much less of it. The
// canvas's 0xAARRGGBB pixels go as they are to a 24- or 32-bit true-colour window (every
// desktop's); other visuals get them, and the fills' colour, converted by the masks.
#pragma once

#include "backends/x11/xlib.h"

#include <memory>
#include <vector>

#include "model/geometry.h"
#include "backends/software/presenter.h"
#include "raster/software_canvas.h"

namespace toddle::x11 {

class WindowImage final : public host::Presenter {
 public:
  WindowImage(Display* display, Window window, Visual* visual, int depth);
  ~WindowImage() override;
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  host::SoftwareCanvas& CanvasFor(const host::RectPx& area) override;
  void Fill(const host::RectPx& area, std::uint32_t color) override;
  void Present(const std::vector<host::RectPx>& areas) override;

  // Parts of this many pixels (64 KiB) or more go through shared memory.
  static constexpr long kSharedMemoryPixels = 128 * 128;
  // The segment's usual size (1 MiB): seven steps of the sprite at 200 %, or three as it comes
  // close, before one round trip makes sure the server has read them. A larger part makes a
  // larger one, given back after its update.
  static constexpr std::size_t kSegmentBytes = 1024 * 1024;
  // A canvas of up to this many pixels (64 KiB) is kept; a larger one is given back after an
  // update that needed less than half of it.
  static constexpr long kKeptCanvasPixels = 128 * 128;

 private:
  struct Shm;
  // The painted canvas, to the window.
  void Put();
  void PutShared();
  void PutPlain(const host::RectPx& r);
  // A segment of at least `bytes`; false when shared memory cannot be used.
  bool SegmentFor(std::size_t bytes);
  bool Direct() const;
  unsigned long PixelOf(std::uint32_t color) const;

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_;
  unsigned long foreground_ = 0;
  bool foregroundSet_ = false;
  host::SoftwareCanvas canvas_{0, 0};  // parts that go through the connection
  host::SoftwareCanvas shared_{0, 0};  // a part painted in the segment
  bool inSegment_ = false;   // the part being painted is in the segment
  bool painted_ = false;     // a painted part is not yet put
  long largestCanvas_ = 0;   // pixels, in this update
  bool sharedThisUpdate_ = false;  // a part went through the segment in this update
  bool sharedMemory_;        // the server offers MIT-SHM to this connection
  std::unique_ptr<Shm> shm_;
  std::vector<char> converted_;  // other visuals: a part's pixels in the visual's layout
};

}  // namespace toddle::x11
