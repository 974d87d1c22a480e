// Shared-memory buffers, and frames paced by the compositor.
#include "backends/wayland/shm_presenter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace toddle::wayland {
namespace {

// A file in memory of `bytes` bytes, for the compositor to map; -1 when there is none.
int MemoryFile(std::size_t bytes) {
  const int fd = memfd_create("toddle-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return -1;
  }
  // The compositor may rely on the size: it can no longer shrink.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  return fd;
}

}  // namespace

void ShmBuffer::Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, int width, int height, bool mapped) {
  if (!shm || width <= 0 || height <= 0) return nullptr;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes > static_cast<std::size_t>(INT32_MAX)) return nullptr;  // a pool's size is 32 bits
  const int fd = MemoryFile(bytes);
  if (fd < 0) return nullptr;
  std::unique_ptr<ShmBuffer> b(new ShmBuffer());
  b->width_ = width;
  b->height_ = height;
  if (mapped) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    b->pixels_ = static_cast<std::uint32_t*>(p);
    b->bytes_ = bytes;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the memory: the pool and the descriptor are not needed any more.
  wl_shm_pool_destroy(pool);
  close(fd);
  b->Listen();
  return b;
}

std::unique_ptr<ShmBuffer> ShmBuffer::MakeResizable(wl_shm* shm, std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 4);
  if (!shm || bytes > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const int fd = MemoryFile(bytes);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<ShmBuffer> b(new ShmBuffer());
  b->pixels_ = static_cast<std::uint32_t*>(p);
  b->bytes_ = bytes;
  b->pool_ = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  close(fd);
  return b;
}

bool ShmBuffer::Fit(int width, int height) {
  if (!pool_ || width <= 0 || height <= 0 || busy_) return false;
  if (buffer_ && width == width_ && height == height_) return true;
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 > bytes_) return false;
  if (buffer_) wl_buffer_destroy(buffer_);
  buffer_ = wl_shm_pool_create_buffer(pool_, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  width_ = width;
  height_ = height;
  Listen();
  return true;
}

void ShmBuffer::Listen() {
  static const wl_buffer_listener listener = {&ShmBuffer::Released};
  wl_buffer_add_listener(buffer_, &listener, this);
}

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pool_) wl_shm_pool_destroy(pool_);
  if (pixels_) munmap(pixels_, bytes_);
}

ShmPresenter::ShmPresenter(wl_shm* shm, wl_surface* surface, int width, int height, int scale)
    : shm_(shm),
      surface_(surface),
      width_(std::clamp(width, 1, kMaxSide)),
      height_(std::clamp(height, 1, kMaxSide)),
      scale_(std::max(1, scale)) {}

ShmPresenter::~ShmPresenter() {
  if (frame_) wl_callback_destroy(frame_);
}

void ShmPresenter::FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* image = static_cast<ShmPresenter*>(data);
  wl_callback_destroy(callback);
  if (image->frame_ == callback) image->frame_ = nullptr;
}

ShmBuffer* ShmPresenter::FreeBuffer() {
  for (auto& b : buffers_) {
    if (!b->Busy()) return b.get();
  }
  // Two are enough while the compositor releases one before it wants the next frame; a
  // compositor that holds on to both gets a third, and no more.
  if (buffers_.size() >= 3) return nullptr;
  auto made = ShmBuffer::Make(shm_, width_, height_, true);
  if (!made) return nullptr;
  // A new buffer has nothing yet: all of it comes from the one shown (or is painted whole).
  made->stale.Add({0, 0, width_, height_});
  buffers_.push_back(std::move(made));
  return buffers_.back().get();
}

bool ShmPresenter::BeginUpdate() {
  if (frame_) return false;
  if (!drawing_) drawing_ = FreeBuffer();
  return drawing_ != nullptr;
}

host::SoftwareCanvas& ShmPresenter::BeginPart(const host::RectPx&) {
  if (!drawing_->stale.Empty()) {
    // Bring the buffer up to what the screen shows; a buffer that never was shown from is
    // black where nothing was shown yet.
    for (const host::RectPx& r : drawing_->stale.Rects()) {
      const host::RectPx c = host::Intersect(r, {0, 0, width_, height_});
      for (int y = c.top; y < c.top + c.height; ++y) {
        std::uint32_t* to = drawing_->Pixels() + static_cast<std::size_t>(y) * width_ + c.left;
        if (shown_ && shown_ != drawing_) {
          std::memcpy(to, shown_->Pixels() + static_cast<std::size_t>(y) * width_ + c.left, 4u * c.width);
        }
      }
    }
    drawing_->stale.Clear();
  }
  canvas_ = host::SoftwareCanvas(drawing_->Pixels(), width_, height_, width_);
  return canvas_;
}

void ShmPresenter::Submit(const std::vector<host::RectPx>& areas) {
  if (!drawing_ || areas.empty()) return;
  ShmBuffer* b = drawing_;
  drawing_ = nullptr;
  for (auto& other : buffers_) {
    if (other.get() == b) continue;
    for (const host::RectPx& r : areas) other->stale.Add(r);
  }
  wl_surface_set_buffer_scale(surface_, scale_);
  wl_surface_attach(surface_, b->Buffer(), 0, 0);
  for (const host::RectPx& r : areas) wl_surface_damage_buffer(surface_, r.left, r.top, r.width, r.height);
  static const wl_callback_listener listener = {&ShmPresenter::FrameDone};
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &listener, this);
  wl_surface_commit(surface_);
  b->SetBusy();
  shown_ = b;
}

}  // namespace toddle::wayland
