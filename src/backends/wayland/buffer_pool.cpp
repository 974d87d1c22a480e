// Shared-memory buffers, and the pool that keeps those the compositor holds or shows.
#include "backends/wayland/buffer_pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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

void HeldBuffers::Keep(std::unique_ptr<ShmBuffer> buffer) {
  held_.erase(std::remove_if(held_.begin(), held_.end(), [](const auto& b) { return !b->Busy(); }), held_.end());
  if (buffer && buffer->Busy()) held_.push_back(std::move(buffer));
}

BufferPool::~BufferPool() {
  if (!keeper_) return;
  for (auto& b : buffers_) keeper_->Keep(std::move(b));
}

bool BufferPool::CanTake() const {
  return buffers_.size() < rules_.most ||
         std::any_of(buffers_.begin(), buffers_.end(), [&](const auto& b) { return !b->Busy() && b.get() != shown_; });
}

ShmBuffer* BufferPool::Take(int width, int height) {
  taken_ = nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const auto giveBack = [&](const ShmBuffer& b) {
    return rules_.giveBackFactor > 0 && b.Bytes() > static_cast<std::size_t>(rules_.giveBackFactor) * bytes;
  };
  ShmBuffer* found = nullptr;
  for (auto& b : buffers_) {
    if (Free(*b) && b->Width() == width && b->Height() == height) {
      found = b.get();
      break;
    }
  }
  // Another size in the memory of a free buffer, unless that memory is to be given back.
  for (auto it = buffers_.begin(); !found && it != buffers_.end(); ++it) {
    ShmBuffer& b = **it;
    if (Free(b) && b.Bytes() >= bytes && !giveBack(b) && b.Fit(width, height)) {
      b.stale.Clear();
      b.stale.Add({0, 0, width, height});
      found = &b;
    }
  }
  if (!found) {
    // A new one, in place of a free one when the pool is full; none when every buffer is held
    // or shown.
    const auto spare = std::find_if(buffers_.begin(), buffers_.end(), [&](const auto& b) { return Free(*b); });
    if (buffers_.size() >= rules_.most && spare == buffers_.end()) return nullptr;
    auto made = ShmBuffer::MakeResizable(shm_, bytes + bytes * static_cast<std::size_t>(rules_.roomPercent) / 100);
    if (!made || !made->Fit(width, height)) return nullptr;
    // Nothing in it is up to date yet.
    made->stale.Add({0, 0, width, height});
    found = made.get();
    if (buffers_.size() < rules_.most) {
      buffers_.push_back(std::move(made));
    } else {
      *spare = std::move(made);
    }
  }
  taken_ = found;
  buffers_.erase(std::remove_if(buffers_.begin(), buffers_.end(),
                                [&](const std::unique_ptr<ShmBuffer>& b) { return Free(*b) && giveBack(*b); }),
                 buffers_.end());
  return found;
}

void BufferPool::Attach(ShmBuffer* buffer) {
  buffer->SetBusy();
  shown_ = buffer;
  if (taken_ == buffer) taken_ = nullptr;
}

}  // namespace toddle::wayland
