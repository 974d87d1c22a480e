// Putting canvas rectangles to a window.
#include "host/x11/window_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/pixel_picture.h"
#include "host/x11/x_errors.h"

namespace toddle::x11 {
namespace {

int Clamp(int side) { return std::clamp(side, 1, WindowImage::kMaxSide); }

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

// A shared-memory segment and the image over it, attached to the server.
struct WindowImage::Shm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;  // the whole segment as one image; puts describe parts of it
  Display* display = nullptr;
  bool attached = false;
  std::size_t size = 0;  // bytes
  std::size_t next = 0;  // where the next put's pixels go
  ~Shm() {
    if (attached) XShmDetach(display, &info);
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

WindowImage::WindowImage(Display* display, Window window, Visual* visual, int depth, int width, int height)
    : display_(display),
      window_(window),
      visual_(visual),
      depth_(depth),
      gc_(XCreateGC(display, window, 0, nullptr)),
      canvas_(Clamp(width), Clamp(height), host::Bgra(0, 0, 0)) {
  MakePlainImage();
  if (Direct()) UseSharedMemory();
}

WindowImage::~WindowImage() {
  shm_.reset();
  if (plain_) {
    if (Direct()) plain_->data = nullptr;  // the canvas's own memory
    XDestroyImage(plain_);
  }
  XFreeGC(display_, gc_);
}

bool WindowImage::Direct() const {
  return visual_->c_class == TrueColor && (depth_ == 24 || depth_ == 32) && visual_->red_mask == 0xFF0000 &&
         visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF;
}

void WindowImage::UseSharedMemory() {
  if (!XShmQueryExtension(display_)) return;
  auto shm = std::make_unique<Shm>();
  shm->display = display_;
  shm->image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm->info,
                               static_cast<unsigned>(canvas_.Width()), static_cast<unsigned>(canvas_.Height()));
  if (!shm->image || shm->image->bits_per_pixel != 32 || shm->image->bytes_per_line != canvas_.Width() * 4) return;
  const std::size_t bytes = static_cast<std::size_t>(shm->image->bytes_per_line) * static_cast<std::size_t>(canvas_.Height());
  shm->size = bytes;
  shm->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm->info.shmid < 0) return;
  void* at = shmat(shm->info.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(shm->info.shmid, IPC_RMID, nullptr);
    return;
  }
  shm->info.shmaddr = shm->image->data = static_cast<char*>(at);
  shm->info.readOnly = True;
  {
    // A server on another machine, or in another IPC namespace, cannot attach.
    ErrorTrap trap(display_);
    XShmAttach(display_, &shm->info);
    shm->attached = !trap.Failed();
  }
  // Marked for removal at once: the segment goes when both sides have let go, however the
  // process ends.
  shmctl(shm->info.shmid, IPC_RMID, nullptr);
  if (!shm->attached) return;
  shm_ = std::move(shm);
}

void WindowImage::MakePlainImage() {
  const unsigned w = static_cast<unsigned>(canvas_.Width()), h = static_cast<unsigned>(canvas_.Height());
  if (Direct()) {
    // The image reads the canvas itself.
    plain_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(canvas_.Row(0)), w, h, 32, canvas_.Width() * 4);
    if (plain_) plain_->byte_order = HostByteOrder();
    return;
  }
  plain_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!plain_) return;
  plain_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(plain_->bytes_per_line), h));
  if (!plain_->data) {
    XDestroyImage(plain_);
    plain_ = nullptr;
  }
}

// Other visuals: each pixel of `r` converted into the image by the visual's masks.
void WindowImage::Convert(const host::RectPx& r) {
  for (int y = r.top; y < r.top + r.height; ++y) {
    const std::uint32_t* row = canvas_.Row(y);
    for (int x = r.left; x < r.left + r.width; ++x) {
      const std::uint32_t p = row[x];
      XPutPixel(plain_, x, y,
                Place((p >> 16) & 0xFF, visual_->red_mask) | Place((p >> 8) & 0xFF, visual_->green_mask) |
                    Place(p & 0xFF, visual_->blue_mask));
    }
  }
}

void WindowImage::Put(const host::RectPx& area) {
  const host::RectPx r = host::Intersect(area, {0, 0, canvas_.Width(), canvas_.Height()});
  if (host::IsEmpty(r)) return;
  const unsigned w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
  if (shm_ && static_cast<long>(r.width) * r.height >= kSharedMemoryPixels) {
    // The rectangle's rows go, packed, to the next unused part of the segment. When the
    // segment is used up, one round trip makes sure the server has read every put from it,
    // and it is used again from its start: no put waits on the server, and none is
    // overwritten before the server has read it.
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    if (shm_->next + bytes > shm_->size) {
      XSync(display_, False);
      shm_->next = 0;
    }
    XImage packed = *shm_->image;
    packed.width = r.width;
    packed.height = r.height;
    packed.bytes_per_line = r.width * 4;
    packed.data = shm_->info.shmaddr + shm_->next;
    for (int y = 0; y < r.height; ++y) {
      std::memcpy(packed.data + static_cast<std::size_t>(y) * w * 4, canvas_.Row(r.top + y) + r.left,
                  static_cast<std::size_t>(w) * 4);
    }
    XShmPutImage(display_, window_, gc_, &packed, 0, 0, r.left, r.top, w, h, False);
    shm_->next += bytes;
    return;
  }
  if (!plain_) return;
  if (!Direct()) Convert(r);
  XPutImage(display_, window_, gc_, plain_, r.left, r.top, r.left, r.top, w, h);
}

}  // namespace toddle::x11
