// Putting painted parts to a window, and filling its plain background.
#include "backends/x11/window_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "backends/x11/x_errors.h"

namespace toddle::x11 {
namespace {

// This machine's byte order as X names it: the canvas's words are in it.
int HostByteOrder() {
  const std::uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first ? LSBFirst : MSBFirst;
}

// One 8-bit component placed in a visual's mask: its top bits on a channel of fewer bits; on a
// deeper one (10 bits a channel on a 30-bit screen) its bits repeated until they fill the
// channel, so that 0xFF is the channel's full scale (1023, not 1020).
unsigned long Place(std::uint32_t component, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while ((mask >> (shift + bits)) & 1) ++bits;
  if (bits <= 8) return ((component >> (8 - bits)) << shift) & mask;
  unsigned long value = component;
  int filled = 8;
  for (; filled < bits; filled += 8) value = value << 8 | component;
  return ((value >> (filled - bits)) << shift) & mask;
}

}  // namespace

bool TakesCanvasPixels(const PixelFormat& f) {
  return f.visualClass == TrueColor && (f.depth == 24 || f.depth == 32) && f.bitsPerPixel == 32 &&
         f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
}

PixelFormat FormatOf(Display* display, Visual* visual, int depth) {
  PixelFormat f;
  f.visualClass = visual->c_class;
  f.depth = depth;
  f.redMask = visual->red_mask;
  f.greenMask = visual->green_mask;
  f.blueMask = visual->blue_mask;
  f.bitsPerPixel = 0;
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == depth) f.bitsPerPixel = formats[i].bits_per_pixel;
    }
    XFree(formats);
  }
  return f;
}

// A shared-memory segment attached to the server, and an image header for puts from it.
struct WindowPresenter::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;  // a header only; each put describes its part of the segment
  Display* display = nullptr;
  bool attached = false;
  std::size_t next = 0;  // where the next put's pixels go
  ~Shm() {
    // The server reads puts before it handles the detach that follows them, and keeps its own
    // mapping until then: the segment can go at once.
    if (attached) XShmDetach(display, &info);
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

WindowPresenter::WindowPresenter(Display* display, Window window, Visual* visual, int depth)
    : display_(display),
      window_(window),
      visual_(visual),
      depth_(depth),
      direct_(TakesCanvasPixels(FormatOf(display, visual, depth))),
      gc_(XCreateGC(display, window, 0, nullptr)),
      sharedMemory_(direct_ && XShmQueryExtension(display)) {}

WindowPresenter::~WindowPresenter() {
  shm_.reset();
  XFreeGC(display_, gc_);
}

// The pixel value the window's visual has for a canvas colour: the same one a put of that
// colour leaves on the screen.
unsigned long WindowPresenter::PixelOf(std::uint32_t color) const {
  if (direct_) return color;
  return Place((color >> 16) & 0xFF, visual_->red_mask) | Place((color >> 8) & 0xFF, visual_->green_mask) |
         Place(color & 0xFF, visual_->blue_mask);
}

raster::SoftwareCanvas& WindowPresenter::BeginPart(const model::RectPx& area) {
  const std::size_t bytes = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4;
  inSegment_ = sharedMemory_ && static_cast<long>(area.width) * area.height >= kSharedMemoryPixels && Segment();
  if (inSegment_) {
    // Painted straight into the next unused part of the segment. When the segment is used up,
    // one round trip makes sure the server has read every put from it, and it is used again
    // from its start: no put waits on the server, and none is overwritten before the server
    // has read it.
    if (shm_->next + bytes > kSegmentBytes) {
      XSync(display_, False);
      shm_->next = 0;
    }
    shared_ = raster::SoftwareCanvas(reinterpret_cast<std::uint32_t*>(shm_->info.shmaddr + shm_->next), area);
    shm_->next += bytes;
    return shared_;
  }
  canvas_.Reshape(area);
  largestCanvas_ = std::max(largestCanvas_, static_cast<long>(canvas_.Width()) * canvas_.Height());
  return canvas_;
}

void WindowPresenter::EndPart() {
  if (inSegment_) {
    PutShared();
  } else if (!model::IsEmpty(canvas_.Bounds())) {
    PutPlain();
  }
}

void WindowPresenter::Fill(const model::RectPx& area, std::uint32_t color) {
  if (model::IsEmpty(area)) return;
  const unsigned long pixel = PixelOf(color);
  if (!foregroundSet_ || pixel != foreground_) {
    XSetForeground(display_, gc_, pixel);
    foreground_ = pixel;
    foregroundSet_ = true;
  }
  XFillRectangle(display_, window_, gc_, area.left, area.top, static_cast<unsigned>(area.width),
                 static_cast<unsigned>(area.height));
}

void WindowPresenter::Submit(const std::vector<model::RectPx>&) {
  // What a large paint needed goes back; what the usual parts need stays for the next update.
  if (static_cast<long>(canvas_.Capacity()) > std::max(2 * largestCanvas_, kKeptCanvasPixels)) {
    canvas_ = raster::SoftwareCanvas(0, 0);
    std::vector<char>().swap(converted_);
  }
  largestCanvas_ = 0;
}

bool WindowPresenter::Segment() {
  if (shm_) return true;
  auto shm = std::make_unique<Shm>();
  shm->display = display_;
  shm->image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm->info, 1, 1);
  if (!shm->image) {
    sharedMemory_ = false;
    return false;
  }
  shm->info.shmid = shmget(IPC_PRIVATE, kSegmentBytes, IPC_CREAT | 0600);
  if (shm->info.shmid < 0) return false;  // no segment this time; the connection serves
  void* at = shmat(shm->info.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(shm->info.shmid, IPC_RMID, nullptr);
    return false;
  }
  shm->info.shmaddr = shm->image->data = static_cast<char*>(at);
  shm->info.readOnly = True;
  {
    // A server on another machine, or in another IPC namespace, cannot attach: then the
    // connection serves from here on.
    ErrorTrap trap(display_);
    XShmAttach(display_, &shm->info);
    shm->attached = !trap.Failed();
  }
  // Marked for removal at once: the segment goes when both sides have let go, however the
  // process ends.
  shmctl(shm->info.shmid, IPC_RMID, nullptr);
  if (!shm->attached) {
    sharedMemory_ = false;
    return false;
  }
  shm_ = std::move(shm);
  return true;
}

void WindowPresenter::PutShared() {
  const model::RectPx r = shared_.Bounds();
  XImage packed = *shm_->image;
  packed.width = r.width;
  packed.height = r.height;
  packed.bytes_per_line = r.width * 4;
  packed.data = reinterpret_cast<char*>(shared_.Row(0));
  XShmPutImage(display_, window_, gc_, &packed, 0, 0, r.left, r.top, static_cast<unsigned>(r.width),
               static_cast<unsigned>(r.height), False);
}

void WindowPresenter::PutPlain() {
  const model::RectPx r = canvas_.Bounds();
  const unsigned w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
  if (direct_) {
    // The image reads the canvas itself.
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(canvas_.Row(0)), w, h, 32, r.width * 4);
    if (!image) return;
    image->byte_order = HostByteOrder();
    XPutImage(display_, window_, gc_, image, 0, 0, r.left, r.top, w, h);
    image->data = nullptr;
    XDestroyImage(image);
    return;
  }
  // Other visuals: each pixel converted into an image of the visual's layout.
  XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!image) return;
  converted_.resize(static_cast<std::size_t>(image->bytes_per_line) * h);
  image->data = converted_.data();
  for (int y = 0; y < r.height; ++y) {
    const std::uint32_t* row = canvas_.Row(y);
    for (int x = 0; x < r.width; ++x) XPutPixel(image, x, y, PixelOf(row[x]));
  }
  XPutImage(display_, window_, gc_, image, 0, 0, r.left, r.top, w, h);
  image->data = nullptr;
  XDestroyImage(image);
}

}  // namespace toddle::x11
