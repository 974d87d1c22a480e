// Shared-memory buffers (ShmBuffer), and the pool a presenter paints from (BufferPool). The
// pool keeps one promise: a buffer the compositor holds (attached, not yet released) or shows
// (the last one attached) is never freed, reused or written. Every rule of when a buffer is
// made, reused at another size, replaced or given back lives in the pool, so a presenter only
// takes a buffer, paints it, and attaches it.
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "backends/software/dirty_region.h"

namespace toddle::wayland {

// The most pixels a side of any buffer the backend makes (a presenter's, a backdrop's): what
// lies beyond is not shown, and a surface's buffers stay within 256 MiB each.
constexpr int kMaxBufferSide = 8192;

// A buffer of shared memory in XRGB8888 (the 0x00RRGGBB pixels the painter writes), mapped
// into the process only when `mapped` (a black buffer is never touched: a new file reads as
// zeros).
class ShmBuffer {
 public:
  // None when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height, bool mapped);
  // A mapped buffer of `bytes` of memory, kept with its pool so that it can take other sizes
  // within that memory (Fit): the compositor maps the memory once, not at every new size.
  static std::unique_ptr<ShmBuffer> MakeResizable(wl_shm* shm, std::size_t bytes);
  // Gives a resizable buffer that the compositor does not hold the size `width` x `height`
  // (a new wl_buffer on the same memory, rows of that width); false when the memory is too small.
  bool Fit(int width, int height);
  std::size_t Bytes() const { return bytes_; }
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Pixels() const { return pixels_; }
  // Held by the compositor from an attach until it releases the buffer.
  bool Busy() const { return busy_; }
  void SetBusy() { busy_ = true; }

  // What other buffers showed that this one has not got yet.
  software::DirtyRegion stale;

 private:
  ShmBuffer() = default;
  static void Released(void* data, wl_buffer* buffer);

  void Listen();

  wl_buffer* buffer_ = nullptr;
  wl_shm_pool* pool_ = nullptr;  // kept by a resizable buffer
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0, height_ = 0;
  bool busy_ = false;
};

// Buffers let go of while the compositor may still read them (attached to a surface that is
// still shown, not yet released): each is kept until the compositor releases it, or until
// whatever keeps this goes, after the surface they were shown on.
class HeldBuffers {
 public:
  void Keep(std::unique_ptr<ShmBuffer> buffer);

 private:
  std::vector<std::unique_ptr<ShmBuffer>> held_;
};

class BufferPool {
 public:
  struct Rules {
    // Buffers kept at most: one the compositor shows, one it may still read, one to paint in.
    std::size_t most = 3;
    // A new buffer's memory is this many per cent more than its size needs, so that a box
    // that grows a little keeps its buffer.
    int roomPercent = 0;
    // A free buffer of more than this many times the memory of what is painted now (the
    // intro's, once the sprite walks) is given back; 0: never.
    int giveBackFactor = 0;
  };

  BufferPool(wl_shm* shm, const Rules& rules) : shm_(shm), rules_(rules) {}
  // Buffers the compositor still holds when the pool goes are freed now, or by `keeper` (given
  // with LetGoTo) once it releases them.
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // Whether Take can give a buffer now: one is free, or another may be made.
  bool CanTake() const;
  // A free buffer of `width` x `height` to paint in, neither held nor shown: one of that size,
  // else a free one whose memory takes that size, else a new one (in place of a free one when
  // the pool is full); null when there is none. A buffer that takes a new size is stale all
  // over. It stays the taken one until the next Take or Attach; free buffers of more than the
  // give-back factor times its memory go.
  ShmBuffer* Take(int width, int height);
  // The taken buffer is attached now: held until the compositor releases it, and the one shown.
  void Attach(ShmBuffer* buffer);
  // The surface shows no buffer of the pool's any more (null attached).
  void Detach() { shown_ = nullptr; }
  // The buffer the surface shows; null when none.
  ShmBuffer* Shown() const { return shown_; }
  const std::vector<std::unique_ptr<ShmBuffer>>& Buffers() const { return buffers_; }
  // Where the held buffers go when the pool goes (a surface that outlives the pool shows one).
  void LetGoTo(HeldBuffers* keeper) { keeper_ = keeper; }

 private:
  bool Free(const ShmBuffer& b) const { return !b.Busy() && &b != shown_ && &b != taken_; }

  wl_shm* shm_;
  Rules rules_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  ShmBuffer* shown_ = nullptr;
  ShmBuffer* taken_ = nullptr;
  HeldBuffers* keeper_ = nullptr;
};

}  // namespace toddle::wayland
