// The stand-in compositor: the few requests a fullscreen shared-memory client makes, kept as
// what each surface became. Requests it has no use for are accepted and forgotten; those that
// would make a role it does not offer (popups) are protocol errors, as they would be for a
// compositor without them.
#include "standin_compositor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>
#include <utility>
#include <wayland-server.h>

#include "fractional-scale-v1-server-protocol.h"
#include "single-pixel-buffer-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace toddle::waylandtest {

// One wl_surface of the client, kept after the client destroys it (its resources' destroy
// handlers may run in any order when the client goes, and each points here).
struct StandinCompositor::Surface {
  // Standard layout, so that the listener finds its surface.
  struct BufferWatch {
    // The listener the buffer's destroy signal calls; its notify recovers this struct from it with
    // wl_container_of, and through `surface` the record to unpend.
    wl_listener listener;
    Surface* surface;
  };

  // The compositor whose held-buffer list Unmapped and SurfaceGone prune.
  StandinCompositor* compositor = nullptr;
  // Set to surfaces_.size() just before the push in CreateSurface, so it is this record's position
  // there; subsurfaces store it as their parent, and Live takes it as the surface's number.
  int index = 0;  // in the compositor's list
  // Cleared by SurfaceGone, so null marks a surface the client destroyed; Live, FirstLive and
  // Configure skip those.
  wl_resource* surface = nullptr;
  wl_resource* xdgSurface = nullptr;
  wl_resource* toplevel = nullptr;
  // What the tests read, copied out by Surfaces(); Commit moves the pending values into it.
  SurfaceState state;
  bool configured = false;   // the configure that answers the first commit has been sent
  bool attached = false;     // an attach came since the last commit
  wl_resource* pending = nullptr;  // the buffer it named, while the client keeps it
  BufferWatch pendingGone{};       // clears `pending` when the client destroys that buffer
  std::vector<wl_resource*> frames;  // frame callbacks, answered at the next commit
  // Set by set_buffer_scale and copied into state.bufferScale only at the next commit.
  int pendingScale = 1;
  // -1 means no viewport destination; SetDestination sets them, destroying the viewport resets
  // them, and Commit copies them into the state.
  int pendingViewportWidth = -1, pendingViewportHeight = -1;
  wl_resource* fractional = nullptr;  // its wp_fractional_scale_v1, while it has one

  // Unpending first keeps the one listener from being linked to two buffers; attaching the same
  // buffer twice unlinks and relinks it. A null buffer (a detach) leaves nothing pending and no
  // listener linked.
  void Pend(wl_resource* buffer) {
    Unpend();
    pending = buffer;
    if (buffer) wl_resource_add_destroy_listener(buffer, &pendingGone.listener);
  }
  // Its role went: nothing of it is shown, and what it held is the client's again.
  void Unmapped();
  // The listener is linked only while `pending` is set, so only then is it unlinked;
  // re-initialising the link leaves it valid to unlink or relink later.
  void Unpend() {
    if (pending) {
      wl_list_remove(&pendingGone.listener.link);
      wl_list_init(&pendingGone.listener.link);
    }
    pending = nullptr;
  }
};

// A buffer committed and not released yet: the hash of its bytes then, to tell whether the
// client wrote it while the compositor held it.
struct StandinCompositor::HeldBuffer {
  wl_listener gone;  // first: the listener finds its record
  StandinCompositor* compositor = nullptr;
  Surface* surface = nullptr;
  wl_resource* buffer = nullptr;
  // Zero under Release::AtOnce, which never compares it.
  std::size_t hash = 0;
};

// One output: its global while announced, and the client's wl_output objects of it.
struct StandinCompositor::Output {
  StandinCompositor* compositor = nullptr;
  // Its position in outputs_, set by AddOutput; set_fullscreen copies it into
  // SurfaceState::output, and the test calls name outputs by it.
  int number = 0;
  // RemoveOutput removes it from view but does not destroy it.
  wl_global* global = nullptr;
  int width = 0, height = 0, scale = 1;
  // Set once RemoveOutput took the global away; ChangeOutput and a second RemoveOutput then do
  // nothing, and LiveOutputs leaves it out.
  bool removed = false;
  // Each wl_output the client bound to this global: BindOutput adds one and its destroy handler
  // removes it, so SendMode reaches only live objects.
  std::vector<wl_resource*> resources;

  // Current and preferred mode at a refresh of 60000 mHz (60 Hz); a version 1 object gets the mode
  // alone, as scale and done exist from version 2, the global's own version.
  void SendMode(wl_resource* r) const {
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, width, height, 60000);
    if (wl_resource_get_version(r) >= 2) {
      wl_output_send_scale(r, scale);
      wl_output_send_done(r);
    }
  }
};

// The seat, and the client's pointers and keyboards of it.
struct StandinCompositor::Seat {
  // Null after RemoveSeat; the record stays, so pointers and keyboards bound earlier still get
  // events.
  wl_global* global = nullptr;
  // Filled by GetInput and emptied by ForgetInput; ToPointers and ToKeyboards send to each.
  std::vector<wl_resource*> pointers, keyboards;
};

// Registered on the client's destroy signal; its notify clears the compositor's client_, which
// tells a held buffer's destroy notify that the client itself went.
struct StandinCompositor::ClientGone {
  wl_listener listener;
  StandinCompositor* compositor;
};

namespace {

// Requests whose arguments the stand-in has no use for.
template <typename... Args>
void Ignore(wl_client*, wl_resource*, Args...) {}
// Serves every destructor request: destroying the resource runs its destroy handler, which keeps
// the records in step.
void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
// Requests that would make something it does not offer.
template <typename... Args>
void NotOffered(wl_client* client, wl_resource*, Args...) {
  // An implementation error ends the client's connection, so a client asking for a positioner,
  // popup or touch fails at once.
  wl_client_post_implementation_error(client, "the stand-in compositor offers no popups");
}

// The time of an event, in milliseconds.
std::uint32_t Now() {
  // Milliseconds of the steady clock cut to 32 bits, the width of Wayland event times; they wrap
  // every 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The bytes of a shared-memory buffer, hashed; 0 for any other buffer.
std::size_t ContentHash(wl_resource* buffer) {
  // A wl_buffer that is not shared memory (here a single-pixel buffer) has no bytes to hash.
  wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
  if (!shm) return 0;
  // begin/end access bracket the read of the client's pool, as libwayland asks for any such read.
  wl_shm_buffer_begin_access(shm);
  // Hashes stride × height bytes, row padding included: a 50-row buffer with a 400-byte stride is
  // hashed as 20000 bytes.
  const std::string_view bytes(static_cast<const char*>(wl_shm_buffer_get_data(shm)),
                               static_cast<std::size_t>(wl_shm_buffer_get_stride(shm)) * wl_shm_buffer_get_height(shm));
  const std::size_t hash = std::hash<std::string_view>()(bytes);
  wl_shm_buffer_end_access(shm);
  return hash;
}

}  // namespace

void StandinCompositor::Surface::Unmapped() {
  // Drops this surface's held-buffer records without sending release; their destroy listeners go
  // too, so those buffers' later destruction records no violation.
  compositor->Forget([&](const HeldBuffer& h) { return h.surface == this; });
}

// The protocol's request handlers and global binders, each working on the compositor's
// records.
struct Requests {
  using Surface = StandinCompositor::Surface;

  // The user data of objects bound through Bind, BindCompositor and BindShell.
  static StandinCompositor* Compositor(wl_resource* r) {
    return static_cast<StandinCompositor*>(wl_resource_get_user_data(r));
  }
  // The record behind a wl_surface, or behind its xdg_surface, xdg_toplevel or frame callback.
  static Surface* SurfaceOf(wl_resource* r) { return static_cast<Surface*>(wl_resource_get_user_data(r)); }

  // --- wl_compositor, wl_region ------------------------------------------------------------

  static void CreateSurface(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    // The surface takes the wl_compositor's version, so a client that bound a newer compositor
    // gets the newer wl_surface requests such as offset.
    wl_resource* r = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    StandinCompositor* c = Compositor(compositor);
    auto s = std::make_unique<Surface>();
    s->compositor = c;
    // Its number is its position in surfaces_, read before the push below.
    s->index = static_cast<int>(c->surfaces_.size());
    s->surface = r;
    s->pendingGone.surface = s.get();
    // Recovers the BufferWatch from its listener and unpends the surface, so a buffer destroyed
    // between attach and commit is not read at commit.
    s->pendingGone.listener.notify = [](wl_listener* l, void*) {
      Surface::BufferWatch* w = wl_container_of(l, w, listener);
      w->surface->Unpend();
    };
    // Gives the link a valid value before any buffer is watched.
    wl_list_init(&s->pendingGone.listener.link);
    // The surface record, not the compositor, is this resource's user data; SurfaceGone runs when
    // the client destroys it or disconnects.
    wl_resource_set_implementation(r, &kSurface, s.get(), &SurfaceGone);
    // surfaces_ owns the record and it outlives the resource, since xdg, subsurface, viewport,
    // frame and fractional resources still point at it.
    c->surfaces_.push_back(std::move(s));
  }
  static void CreateRegion(wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_region_interface, wl_resource_get_version(compositor), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    // Its user data counts the rectangles added to it.
    wl_resource_set_implementation(r, &kRegion, new int(0),
                                   [](wl_resource* gone) { delete static_cast<int*>(wl_resource_get_user_data(gone)); });
  }
  static void RegionAdd(wl_client*, wl_resource* r, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    // Counts add requests only; subtract is ignored, so a region with one add and one subtract
    // still counts 1.
    ++*static_cast<int*>(wl_resource_get_user_data(r));
  }
  static constexpr struct wl_compositor_interface kCompositor = {&CreateSurface, &CreateRegion};
  // destroy, add and subtract, in the protocol's order.
  static constexpr struct wl_region_interface kRegion = {&Destroy, &RegionAdd,
                                                         &Ignore<std::int32_t, std::int32_t, std::int32_t, std::int32_t>};

  // --- wl_surface --------------------------------------------------------------------------

  static void SurfaceGone(wl_resource* r) {
    Surface* s = SurfaceOf(r);
    // What it held is the client's again.
    s->compositor->Forget([&](const StandinCompositor::HeldBuffer& h) { return h.surface == s; });
    // Unlinks the watch from a buffer attached but never committed.
    s->Unpend();
    s->surface = nullptr;
    // The record stays in surfaces_ with its index, so Surfaces() still reports it, marked dead.
    s->state.alive = false;
  }
  static void Attach(wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t, std::int32_t) {
    Surface* s = SurfaceOf(r);
    s->Pend(buffer);
    // Set even for a null buffer, so Commit can tell a detach from a commit with no attach, which
    // keeps the current buffer.
    s->attached = true;
  }
  static void Frame(wl_client* client, wl_resource* r, std::uint32_t id) {
    // Callbacks are version 1; the user data is the surface record, so the destroy handler can
    // take the callback off that surface's list.
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    if (!callback) {
      wl_client_post_no_memory(client);
      return;
    }
    Surface* s = SurfaceOf(r);
    wl_resource_set_implementation(callback, nullptr, s, [](wl_resource* gone) {
      auto& frames = SurfaceOf(gone)->frames;
      // Runs both when AnswerFrames destroys it and when the client goes, so `frames` holds only
      // live callbacks.
      frames.erase(std::remove(frames.begin(), frames.end(), gone), frames.end());
    });
    s->frames.push_back(callback);
  }
  static void SetInputRegion(wl_client*, wl_resource* r, wl_resource* region) {
    // A null region means the whole surface takes input, so noInput is true only for a region with
    // no rectangles added: an empty wl_region gives true, one with a single add gives false.
    SurfaceOf(r)->state.noInput = region && *static_cast<int*>(wl_resource_get_user_data(region)) == 0;
  }
  static void SetBufferScale(wl_client*, wl_resource* r, std::int32_t scale) { SurfaceOf(r)->pendingScale = scale; }
  // What the buffer holds: a shared-memory buffer's size and pixels, a single-pixel buffer's
  // colour.
  static void Keep(Surface& s, wl_resource* buffer) {
    StandinCompositor::SurfaceState& state = s.state;
    // Cleared first, so a buffer too large to copy, or pixels not being kept, leaves no stale
    // pixels.
    state.pixels.clear();
    if (wl_shm_buffer* shm = wl_shm_buffer_get(buffer)) {
      state.singlePixel = false;
      state.bufferWidth = wl_shm_buffer_get_width(shm);
      state.bufferHeight = wl_shm_buffer_get_height(shm);
      // Widened to long before multiplying; largestBuffer_ records every shared-memory buffer's
      // area, copied or not.
      const long count = static_cast<long>(state.bufferWidth) * state.bufferHeight;
      s.compositor->largestBuffer_ = std::max(s.compositor->largestBuffer_, count);
      // Above 16 Mi pixels (16,777,216) nothing is copied: a 3840 x 2160 buffer (8,294,400) is, an
      // 8192 x 4096 one (33,554,432) is not, though its size is still recorded.
      if (count > (16L << 20) || !s.compositor->offer_.keepPixels) return;
      // The stride in 32-bit pixels; rows may be padded, so with a 512-byte stride row y starts at
      // index y × 128 whatever the width.
      const int stride = wl_shm_buffer_get_stride(shm) / 4;
      wl_shm_buffer_begin_access(shm);
      const auto* data = static_cast<const std::uint32_t*>(wl_shm_buffer_get_data(shm));
      for (int y = 0; y < state.bufferHeight; ++y) {
        for (int x = 0; x < state.bufferWidth; ++x) {
          // Keeps the low 24 bits of each 32-bit pixel, the colour in ARGB8888 and XRGB8888,
          // dropping alpha or padding.
          state.pixels.push_back(data[static_cast<std::size_t>(y) * stride + x] & 0xFFFFFF);
        }
      }
      wl_shm_buffer_end_access(shm);
      return;
    }
    // Any buffer that is not shared memory is taken as a single-pixel buffer, whose user data
    // CreatePixel set to its colour.
    state.singlePixel = true;
    state.bufferWidth = state.bufferHeight = 1;
    state.pixels.push_back(*static_cast<const std::uint32_t*>(wl_resource_get_user_data(buffer)));
  }
  static void Commit(wl_client*, wl_resource* r) {
    Surface* s = SurfaceOf(r);
    // Scale and viewport apply at every commit, with or without an attach.
    s->state.bufferScale = s->pendingScale;
    s->state.viewportWidth = s->pendingViewportWidth;
    s->state.viewportHeight = s->pendingViewportHeight;
    if (s->attached) {
      s->attached = false;
      s->state.buffer = s->pending != nullptr;
      // An attach of null unmaps the buffer: size 0 x 0 and no pixels.
      if (!s->pending) {
        s->state.bufferWidth = s->state.bufferHeight = 0;
        s->state.pixels.clear();
      }
      if (s->pending) {
        Keep(*s, s->pending);
        // bufferCommitsSinceAck returns to 0 at each ack_configure, so a test sees how many
        // buffers came after the last ack; bufferCommits counts them all.
        ++s->state.bufferCommitsSinceAck;
        ++s->state.bufferCommits;
        // Keep comes before Hold: Keep reads the pixels as committed, and Hold may release the
        // surface's previous buffer or, under AtOnce, this one.
        s->compositor->Hold(*s, s->pending);
      }
      // The commit consumed the attach; the watch is no longer needed, as Hold keeps its own
      // listener on the buffer.
      s->Unpend();
    }
    // No screen to wait for: the next frame may come now.
    if (s->compositor->offer_.framesAtOnce) s->compositor->AnswerFrames();
    // A toplevel's first commit asks for its size: 0 x 0 leaves it to the client, which takes
    // its output's mode (a real compositor's first answer may be that too).
    if (s->toplevel && !s->configured) s->compositor->SendConfigure(*s, 0, 0);
  }
  using Box = decltype(&Ignore<std::int32_t, std::int32_t, std::int32_t, std::int32_t>);
  // damage, damage_buffer and set_window_geometry all take four int32s and are ignored.
  static constexpr Box kBox = &Ignore<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
  // Entries in wl_surface's request order; the last, offset, exists from version 5.
  static constexpr struct wl_surface_interface kSurface = {
      &Destroy,
      &Attach,
      kBox,  // damage
      &Frame,
      &Ignore<wl_resource*>,  // set_opaque_region
      &SetInputRegion,
      &Commit,
      &Ignore<std::int32_t>,  // set_buffer_transform
      &SetBufferScale,
      kBox,                   // damage_buffer
      &Ignore<std::int32_t, std::int32_t>,  // offset
  };

  // --- xdg_wm_base, xdg_surface, xdg_toplevel ------------------------------------------------

  static void GetXdgSurface(wl_client* client, wl_resource* shell, std::uint32_t id, wl_resource* surface) {
    wl_resource* r = wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(shell), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    // The xdg_surface's user data is the surface record, as is its toplevel's, so SurfaceOf works
    // on any of them.
    Surface* s = SurfaceOf(surface);
    s->xdgSurface = r;
    // Clearing xdgSurface on destroy makes SendConfigure skip the surface afterwards.
    wl_resource_set_implementation(r, &kXdgSurface, s,
                                   [](wl_resource* gone) { SurfaceOf(gone)->xdgSurface = nullptr; });
  }
  // destroy, create_positioner, get_xdg_surface, pong: positioners serve only popups, so creating
  // one is an error here; pong is accepted unanswered.
  static constexpr struct xdg_wm_base_interface kShell = {&Destroy, &NotOffered<std::uint32_t>, &GetXdgSurface,
                                                          &Ignore<std::uint32_t>};

  static void GetToplevel(wl_client* client, wl_resource* xdgSurface, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &xdg_toplevel_interface, wl_resource_get_version(xdgSurface), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    Surface* s = SurfaceOf(xdgSurface);
    s->toplevel = r;
    // state.toplevel stays true after the toplevel is destroyed; only the pointer is cleared,
    // which ends configures and ShowsFullscreenBuffer for it.
    s->state.toplevel = true;
    wl_resource_set_implementation(r, &kToplevel, s, [](wl_resource* gone) {
      SurfaceOf(gone)->toplevel = nullptr;
      // Losing the role drops the surface's held-buffer records.
      SurfaceOf(gone)->Unmapped();
    });
  }
  static void AckConfigure(wl_client*, wl_resource* r, std::uint32_t serial) {
    Surface* s = SurfaceOf(r);
    s->state.acked = serial;
    s->state.bufferCommitsSinceAck = 0;
  }
  // destroy, get_toplevel, get_popup (an error), set_window_geometry (ignored), ack_configure.
  static constexpr struct xdg_surface_interface kXdgSurface = {
      &Destroy, &GetToplevel, &NotOffered<std::uint32_t, wl_resource*, wl_resource*>, kBox, &AckConfigure};

  static void SetFullscreen(wl_client*, wl_resource* r, wl_resource* output) {
    SurfaceOf(r)->state.fullscreen = true;
    // A wl_output's user data is its Output record (BindOutput sets it), so the surface's output
    // becomes that output's number; with no output named, the previous value stays.
    if (output) SurfaceOf(r)->state.output = static_cast<StandinCompositor::Output*>(wl_resource_get_user_data(output))->number;
  }
  // Only the flag changes; no configure is sent, but the next one SendConfigure builds leaves out
  // the fullscreen state.
  static void UnsetFullscreen(wl_client*, wl_resource* r) { SurfaceOf(r)->state.fullscreen = false; }
  static constexpr struct xdg_toplevel_interface kToplevel = {
      &Destroy,
      &Ignore<wl_resource*>,                                       // set_parent
      &Ignore<const char*>,                                        // set_title
      &Ignore<const char*>,                                        // set_app_id
      &Ignore<wl_resource*, std::uint32_t, std::int32_t, std::int32_t>,  // show_window_menu
      &Ignore<wl_resource*, std::uint32_t>,                        // move
      &Ignore<wl_resource*, std::uint32_t, std::uint32_t>,         // resize
      &Ignore<std::int32_t, std::int32_t>,                         // set_max_size
      &Ignore<std::int32_t, std::int32_t>,                         // set_min_size
      &Ignore<>,                                                   // set_maximized
      &Ignore<>,                                                   // unset_maximized
      &SetFullscreen,
      &UnsetFullscreen,
      &Ignore<>,  // set_minimized
  };

  // --- wl_subcompositor, wp_viewporter, single-pixel buffers, fractional scale ----------------

  static void GetSubsurface(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* surface,
                            wl_resource* parent) {
    wl_resource* r = wl_resource_create(client, &wl_subsurface_interface, wl_resource_get_version(manager), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    Surface* s = SurfaceOf(surface);
    // The parent's index, not a pointer: a parent destroyed later keeps its index in surfaces_.
    s->state.parent = SurfaceOf(parent)->index;
    wl_resource_set_implementation(r, &kSubsurface, s, [](wl_resource* gone) {
      // Back to -1 (no parent), and its held-buffer records dropped as for a toplevel that goes.
      SurfaceOf(gone)->state.parent = -1;
      SurfaceOf(gone)->Unmapped();
    });
  }
  static void SetPosition(wl_client*, wl_resource* r, std::int32_t x, std::int32_t y) {
    SurfaceOf(r)->state.x = x;
    SurfaceOf(r)->state.y = y;
  }
  static constexpr struct wl_subcompositor_interface kSubcompositor = {&Destroy, &GetSubsurface};
  // destroy, set_position, place_above, place_below, set_sync, set_desync.
  static constexpr struct wl_subsurface_interface kSubsurface = {&Destroy, &SetPosition, &Ignore<wl_resource*>,
                                                                 &Ignore<wl_resource*>, &Ignore<>, &Ignore<>};

  static void GetViewport(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* surface) {
    wl_resource* r = wl_resource_create(client, &wp_viewport_interface, wl_resource_get_version(manager), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    // Destroying the viewport resets the pending destination; the state keeps the old one until
    // the next commit.
    wl_resource_set_implementation(r, &kViewport, SurfaceOf(surface), [](wl_resource* gone) {
      SurfaceOf(gone)->pendingViewportWidth = SurfaceOf(gone)->pendingViewportHeight = -1;
    });
  }
  // -1 x -1 is how a client unsets a destination, the same value the reset uses.
  static void SetDestination(wl_client*, wl_resource* r, std::int32_t width, std::int32_t height) {
    SurfaceOf(r)->pendingViewportWidth = width;
    SurfaceOf(r)->pendingViewportHeight = height;
  }
  static constexpr struct wp_viewporter_interface kViewporter = {&Destroy, &GetViewport};
  // destroy, set_source (ignored), set_destination.
  static constexpr struct wp_viewport_interface kViewport = {
      &Destroy, &Ignore<wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t>, &SetDestination};

  // A single-pixel buffer's user data is its colour, 0x00RRGGBB.
  static void CreatePixel(wl_client* client, wl_resource*, std::uint32_t id, std::uint32_t r, std::uint32_t g,
                          std::uint32_t b, std::uint32_t) {
    wl_resource* buffer = wl_resource_create(client, &wl_buffer_interface, 1, id);
    if (!buffer) {
      wl_client_post_no_memory(client);
      return;
    }
    // Each channel comes as a 32-bit value and its top 8 bits become the byte: r = 0xFFFFFFFF, g =
    // 0x80000000, b = 0 give 0xFF8000. Alpha is dropped.
    auto* colour = new std::uint32_t((r >> 24) << 16 | (g >> 24) << 8 | (b >> 24));
    wl_resource_set_implementation(buffer, &kBuffer, colour, [](wl_resource* gone) {
      delete static_cast<std::uint32_t*>(wl_resource_get_user_data(gone));
    });
  }
  static constexpr struct wl_buffer_interface kBuffer = {&Destroy};
  static constexpr struct wp_single_pixel_buffer_manager_v1_interface kSinglePixel = {&Destroy, &CreatePixel};

  static void GetFractionalScale(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* surface) {
    wl_resource* r = wl_resource_create(client, &wp_fractional_scale_v1_interface, 1, id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    Surface* s = SurfaceOf(surface);
    s->fractional = r;
    // Cleared only while it is still the surface's current object, since a second
    // get_fractional_scale may have replaced it.
    wl_resource_set_implementation(r, &kFractional, s, [](wl_resource* gone) {
      if (SurfaceOf(gone)->fractional == gone) SurfaceOf(gone)->fractional = nullptr;
    });
    // Sent at once, in 120ths (120 = 1x, 180 = 1.5x); offer_.fractionalScale both enables the
    // global and gives this value.
    wp_fractional_scale_v1_send_preferred_scale(r, static_cast<std::uint32_t>(Compositor(manager)->offer_.fractionalScale));
  }
  static constexpr struct wp_fractional_scale_manager_v1_interface kFractionalManager = {&Destroy,
                                                                                         &GetFractionalScale};
  static constexpr struct wp_fractional_scale_v1_interface kFractional = {&Destroy};

  // Binds a global whose objects carry the compositor as their user data.
  template <const wl_interface* Interface, const auto* Implementation>
  static void Bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    // The version the client asked for, which libwayland keeps at or below the global's.
    wl_resource* r = wl_resource_create(client, Interface, static_cast<int>(version), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    // No destroy handler: these objects carry only the compositor, which outlives them.
    wl_resource_set_implementation(r, Implementation, data, nullptr);
  }

  // --- The globals ---------------------------------------------------------------------------

  static void BindCompositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    wl_resource_set_implementation(r, &kCompositor, data, nullptr);
  }
  static void BindShell(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &xdg_wm_base_interface, static_cast<int>(version), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    auto* c = static_cast<StandinCompositor*>(data);
    // The most recent xdg_wm_base is what PostError(Target::Shell) posts to; the destroy handler
    // clears it only if no later binding replaced it.
    c->shell_ = r;
    wl_resource_set_implementation(r, &kShell, c, [](wl_resource* gone) {
      StandinCompositor* c = Compositor(gone);
      if (c->shell_ == gone) c->shell_ = nullptr;
    });
  }
  static constexpr struct wl_output_interface kOutput = {&Destroy};  // release, from version 3
  static void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    auto* o = static_cast<StandinCompositor::Output*>(data);
    // Listed so ChangeOutput, RemoveOutput and SurfaceOnOutput reach it; its destroy handler
    // unlists it.
    o->resources.push_back(r);
    wl_resource_set_implementation(r, &kOutput, o, [](wl_resource* gone) {
      auto& all = static_cast<StandinCompositor::Output*>(wl_resource_get_user_data(gone))->resources;
      all.erase(std::remove(all.begin(), all.end(), gone), all.end());
    });
    // What the output is, then "that is all" (scale and done exist from version 2).
    wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "stand-in", "stand-in",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    o->SendMode(r);
  }

  // --- wl_seat, wl_pointer, wl_keyboard ---------------------------------------------------------

  static void ForgetInput(wl_resource* gone) {
    // One handler serves pointers and keyboards, so it erases the resource from whichever list has
    // it.
    auto* seat = static_cast<StandinCompositor::Seat*>(wl_resource_get_user_data(gone));
    for (auto* all : {&seat->pointers, &seat->keyboards}) all->erase(std::remove(all->begin(), all->end(), gone), all->end());
  }
  // A pointer or keyboard of the seat, kept in the seat's list of them while it lives.
  template <const wl_interface* Interface, const auto* Implementation, std::vector<wl_resource*> StandinCompositor::Seat::*List>
  static void GetInput(wl_client* client, wl_resource* seat, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, Interface, wl_resource_get_version(seat), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    auto* s = static_cast<StandinCompositor::Seat*>(wl_resource_get_user_data(seat));
    (s->*List).push_back(r);
    wl_resource_set_implementation(r, Implementation, s, &ForgetInput);
  }
  static constexpr struct wl_pointer_interface kPointer = {
      &Ignore<std::uint32_t, wl_resource*, std::int32_t, std::int32_t>,  // set_cursor
      &Destroy};
  static constexpr struct wl_keyboard_interface kKeyboard = {&Destroy};
  // get_pointer, get_keyboard, get_touch (an error: no touch), release.
  static constexpr struct wl_seat_interface kSeat = {
      &GetInput<&wl_pointer_interface, &kPointer, &StandinCompositor::Seat::pointers>,
      &GetInput<&wl_keyboard_interface, &kKeyboard, &StandinCompositor::Seat::keyboards>, &NotOffered<std::uint32_t>,
      &Destroy};
  static void BindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!r) {
      wl_client_post_no_memory(client);
      return;
    }
    // The Seat record, not the compositor, is the user data, which GetInput and ForgetInput read.
    wl_resource_set_implementation(r, &kSeat, static_cast<StandinCompositor*>(data)->seat_.get(), nullptr);
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD);
  }
};

StandinCompositor::StandinCompositor(const Offer& offer) : offer_(offer) {
  display_ = wl_display_create();
  // Each failure returns early with later members unset: without display_ the destructor does
  // nothing, and without client_ no client is served.
  if (!display_) return;
  loop_ = wl_display_get_event_loop(display_);
  if (wl_display_init_shm(display_) != 0 ||
      !wl_global_create(display_, &wl_compositor_interface, offer_.compositorVersion, this, &Requests::BindCompositor) ||
      !wl_global_create(display_, &xdg_wm_base_interface, 1, this, &Requests::BindShell)) {
    return;
  }
  // Outputs numbered 0 up in order; one that cannot be created stops the setup there.
  for (int i = 0; i < offer_.outputs; ++i) {
    if (AddOutput(offer_.outputWidth, offer_.outputHeight, offer_.outputScale) < 0) return;
  }
  if (offer_.seat) {
    seat_ = std::make_unique<Seat>();
    // Version 5, so pointers bound at it can get frame events (see ToPointers).
    seat_->global = wl_global_create(display_, &wl_seat_interface, 5, this, &Requests::BindSeat);
    if (!seat_->global) return;
  }
  // Each optional global is created only when the offer asks for it; any that fails stops the
  // setup.
  if ((offer_.subcompositor &&
       !wl_global_create(display_, &wl_subcompositor_interface, 1, this,
                         &Requests::Bind<&wl_subcompositor_interface, &Requests::kSubcompositor>)) ||
      (offer_.viewporter && !wl_global_create(display_, &wp_viewporter_interface, 1, this,
                                              &Requests::Bind<&wp_viewporter_interface, &Requests::kViewporter>)) ||
      (offer_.singlePixelBuffers &&
       !wl_global_create(display_, &wp_single_pixel_buffer_manager_v1_interface, 1, this,
                         &Requests::Bind<&wp_single_pixel_buffer_manager_v1_interface, &Requests::kSinglePixel>)) ||
      (offer_.fractionalScale &&
       !wl_global_create(display_, &wp_fractional_scale_manager_v1_interface, 1, this,
                         &Requests::Bind<&wp_fractional_scale_manager_v1_interface, &Requests::kFractionalManager>))) {
    return;
  }
  // Both ends are closed on exec but the client's, which the child inherits.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // Clears close-on-exec on the client's end only.
  fcntl(ends[1], F_SETFD, 0);
  // Held until TakeClientFd hands it over or ClientStarted closes it; set before client_ is made,
  // so a failure below still leaves it to be closed.
  clientFd_ = ends[1];
  // On success the client owns ends[0] and closes it when it goes.
  client_ = wl_client_create(display_, ends[0]);
  if (!client_) {
    close(ends[0]);
    return;
  }
  clientGone_ = std::make_unique<ClientGone>();
  clientGone_->compositor = this;
  clientGone_->listener.notify = [](wl_listener* l, void*) {
    ClientGone* gone = wl_container_of(l, gone, listener);
    gone->compositor->client_ = nullptr;
  };
  wl_client_add_destroy_listener(client_, &clientGone_->listener);
}

StandinCompositor::~StandinCompositor() {
  // Closes the client's end if it was never handed over.
  ClientStarted();
  if (!display_) return;
  // Clients go first, so their resources' destroy handlers run while the records they point at
  // still exist.
  wl_display_destroy_clients(display_);
  wl_display_destroy(display_);
}

void StandinCompositor::ClientStarted() {
  // Once the child inherited its end, the compositor's copy must be closed, or the socket would
  // stay open after the child exits and its disconnect would not be seen.
  if (clientFd_ >= 0) close(clientFd_);
  clientFd_ = -1;
}

void StandinCompositor::Hold(Surface& surface, wl_resource* buffer) {
  // A single-pixel buffer is read once: nothing to hold.
  if (!wl_shm_buffer_get(buffer)) {
    wl_buffer_send_release(buffer);
    return;
  }
  // Under WhenReplaced a commit releases the surface's other held buffers: commits of A then B
  // release A and hold B; committing B again releases nothing.
  if (offer_.release == Release::WhenReplaced) {
    for (std::size_t i = 0; i < held_.size();) {
      if (held_[i]->surface == &surface && held_[i]->buffer != buffer) {
        // ReleaseHeld erases entry i, so i is not advanced.
        ReleaseHeld(i);
      } else {
        ++i;
      }
    }
  }
  // Searched across all surfaces: a held buffer committed on another surface moves its record
  // there.
  const auto again = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h->buffer == buffer; });
  if (again != held_.end()) {
    // Committed again while held: the client may not have written it meanwhile.
    if ((*again)->hash != ContentHash(buffer)) violations_.push_back("a held buffer was written before it was committed again");
    (*again)->surface = &surface;
  } else {
    auto h = std::make_unique<HeldBuffer>();
    h->compositor = this;
    h->surface = &surface;
    h->buffer = buffer;
    // Released at once, it cannot have been written while held.
    if (offer_.release != Release::AtOnce) h->hash = ContentHash(buffer);
    h->gone.notify = [](wl_listener* l, void*) {
      HeldBuffer* h = wl_container_of(l, h, gone);
      // (Not when the client went: then everything goes.)
      if (h->compositor->client_) h->compositor->violations_.push_back("a held buffer was destroyed");
      // Cleared first, so Forget does not unlink the listener of a buffer whose destruction is
      // under way.
      h->buffer = nullptr;
      h->compositor->Forget([&](const HeldBuffer& other) { return &other == h; });
    };
    wl_resource_add_destroy_listener(buffer, &h->gone);
    held_.push_back(std::move(h));
  }
  // Under AtOnce nothing stays held: the new record, last in held_, is released and forgotten at
  // once.
  if (offer_.release == Release::AtOnce) ReleaseHeld(held_.size() - 1);
}

void StandinCompositor::ReleaseHeld(std::size_t which) {
  if (held_.empty()) return;
  // The index wraps, so any count may be passed: with three held, 4 releases index 1.
  which %= held_.size();
  HeldBuffer& h = *held_[which];
  // Under AtOnce no hash was taken, so there is nothing to compare.
  if (offer_.release != Release::AtOnce && h.hash != ContentHash(h.buffer)) {
    violations_.push_back("a held buffer was written");
  }
  wl_buffer_send_release(h.buffer);
  // Forgetting unlinks the destroy listener, so the client destroying the released buffer later
  // records no violation.
  Forget([&](const HeldBuffer& other) { return &other == &h; });
}

void StandinCompositor::Forget(const std::function<bool(const HeldBuffer&)>& which) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (which(**it)) {
      // Only records whose buffer remains have a linked listener; a destroy notify clears `buffer`
      // before calling here.
      if ((*it)->buffer) wl_list_remove(&(*it)->gone.link);
      // Erasing frees the record and its listener, which is why it is unlinked first.
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void StandinCompositor::AnswerFrames() {
  for (const auto& s : surfaces_) {
    // Iterates a copy, since destroying a callback runs its destroy handler, which erases it from
    // s->frames.
    for (wl_resource* callback : std::vector<wl_resource*>(s->frames)) {
      wl_callback_send_done(callback, Now());
      wl_resource_destroy(callback);
    }
  }
  Flush();
}

// Hands the client's end to the caller, who then owns it; ClientStarted afterwards has nothing to
// close.
int StandinCompositor::TakeClientFd() { return std::exchange(clientFd_, -1); }

void StandinCompositor::ServeOnce(int timeoutMs) {
  // Waits up to timeoutMs for requests and runs their handlers, then flushes the events they
  // queued.
  if (loop_) wl_event_loop_dispatch(loop_, timeoutMs);
  Flush();
}

void StandinCompositor::Flush() {
  if (display_) wl_display_flush_clients(display_);
}

bool StandinCompositor::ServeUntil(const std::function<bool()>& done, testrig::Ms within) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    // 10 ms rounds; done is checked after each and before the deadline, so a condition met in the
    // last round still counts. With within = 100 ms and no requests, about ten rounds run.
    if (loop_) wl_event_loop_dispatch(loop_, 10);
    Flush();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

std::vector<StandinCompositor::SurfaceState> StandinCompositor::Surfaces() const {
  std::vector<SurfaceState> states;
  // Copies in creation order, dead surfaces included, so entry i is the surface the test calls i.
  for (const auto& s : surfaces_) states.push_back(s->state);
  return states;
}

bool StandinCompositor::ShowsFullscreenBuffer() const {
  return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) {
    // Needs a live surface whose toplevel is fullscreen with a buffer committed; it need not have
    // been configured or acked.
    return s->surface && s->toplevel && s->state.fullscreen && s->state.buffer;
  });
}

StandinCompositor::Surface* StandinCompositor::Live(int index) const {
  // Out of range or destroyed gives null, so calls taking a surface number do nothing for those.
  if (index < 0 || index >= static_cast<int>(surfaces_.size()) || !surfaces_[index]->surface) return nullptr;
  return surfaces_[index].get();
}

int StandinCompositor::AddOutput(int width, int height, int scale) {
  auto o = std::make_unique<Output>();
  o->compositor = this;
  // Its position in outputs_; removal only marks an output, so numbers are never reused.
  o->number = static_cast<int>(outputs_.size());
  o->width = width;
  o->height = height;
  o->scale = scale;
  o->global = wl_global_create(display_, &wl_output_interface, 2, o.get(), &Requests::BindOutput);
  // On failure the record is discarded and nothing is added.
  if (!o->global) return -1;
  outputs_.push_back(std::move(o));
  Flush();
  return static_cast<int>(outputs_.size()) - 1;
}

void StandinCompositor::RemoveOutput(int output, bool eventsAfter) {
  if (output < 0 || output >= static_cast<int>(outputs_.size()) || outputs_[output]->removed) return;
  Output& o = *outputs_[output];
  o.removed = true;
  // The global is destroyed with the display: a bind already on its way still finds it.
  wl_global_remove(o.global);
  // With eventsAfter the client gets, after the global's removal, a fresh mode on each bound
  // wl_output and a pointer enter then leave on each live surface made fullscreen on that output.
  if (eventsAfter) {
    for (wl_resource* r : o.resources) o.SendMode(r);
    for (const auto& s : surfaces_) {
      if (s->surface && s->state.output == output) {
        PointerEnter(s->index);
        PointerLeave(s->index);
      }
    }
  }
  Flush();
}

void StandinCompositor::ChangeOutput(int output, int width, int height, int scale) {
  if (output < 0 || output >= static_cast<int>(outputs_.size()) || outputs_[output]->removed) return;
  Output& o = *outputs_[output];
  o.width = width;
  o.height = height;
  o.scale = scale;
  // The mode (with scale and done) goes to each bound wl_output; surfaces get no configure from
  // this.
  for (wl_resource* r : o.resources) o.SendMode(r);
  Flush();
}

void StandinCompositor::SurfaceOnOutput(int surface, int output, bool on) {
  Surface* s = Live(surface);
  if (!s || output < 0 || output >= static_cast<int>(outputs_.size())) return;
  // Only the output's bound wl_output objects are named; if the client bound none, nothing is
  // sent.
  for (wl_resource* r : outputs_[output]->resources) {
    if (on) {
      wl_surface_send_enter(s->surface, r);
    } else {
      wl_surface_send_leave(s->surface, r);
    }
  }
  Flush();
}

std::vector<int> StandinCompositor::LiveOutputs() const {
  std::vector<int> live;
  for (const auto& o : outputs_) {
    if (!o->removed) live.push_back(o->number);
  }
  return live;
}

void StandinCompositor::ConfigureOne(int surface, std::int32_t width, std::int32_t height,
                                     const std::vector<std::uint32_t>& states) {
  // The states go as given, the surface's fullscreen flag adding none. Flush runs even when the
  // surface is not live.
  if (Surface* s = Live(surface)) SendConfigure(*s, width, height, states);
  Flush();
}

void StandinCompositor::PreferScale(int surface, std::uint32_t scale120) {
  // Sent only when the surface has a fractional-scale object; scale120 is in 120ths, e.g. 240 for
  // 2x.
  if (Surface* s = Live(surface); s && s->fractional) wp_fractional_scale_v1_send_preferred_scale(s->fractional, scale120);
  Flush();
}

void StandinCompositor::ToPointers(const std::function<void(wl_resource*)>& send) {
  if (!seat_) return;
  for (wl_resource* p : seat_->pointers) {
    send(p);
    // wl_pointer.frame exists from version 5, so only such pointers get it, closing each event
    // into a group.
    if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
  }
  Flush();
}

void StandinCompositor::ToKeyboards(const std::function<void(wl_resource*)>& send) {
  if (!seat_) return;
  // Keyboards have no frame event; each event goes out on its own.
  for (wl_resource* k : seat_->keyboards) send(k);
  Flush();
}

void StandinCompositor::PointerEnter(int surface) {
  if (Surface* s = Live(surface)) {
    ToPointers([&](wl_resource* p) {
      // Enters at surface-local (10, 10), each pointer with a new serial.
      wl_pointer_send_enter(p, NextSerial(), s->surface, wl_fixed_from_int(10), wl_fixed_from_int(10));
    });
  }
}

void StandinCompositor::PointerLeave(int surface) {
  if (Surface* s = Live(surface)) ToPointers([&](wl_resource* p) { wl_pointer_send_leave(p, NextSerial(), s->surface); });
}

void StandinCompositor::PointerMotion(double x, double y) {
  // Surface-local coordinates, sent to every pointer whatever surface it last entered.
  ToPointers([&](wl_resource* p) { wl_pointer_send_motion(p, Now(), wl_fixed_from_double(x), wl_fixed_from_double(y)); });
}

void StandinCompositor::PointerButton(std::uint32_t button, bool pressed) {
  ToPointers([&](wl_resource* p) {
    // button is a Linux input event code, e.g. BTN_LEFT (0x110).
    wl_pointer_send_button(p, NextSerial(), Now(), button,
                           pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  });
}

void StandinCompositor::KeyboardEnter(int surface) {
  Surface* s = Live(surface);
  if (!s) return;
  // No keys held at enter: the array stays empty.
  wl_array keys;
  wl_array_init(&keys);
  ToKeyboards([&](wl_resource* k) { wl_keyboard_send_enter(k, NextSerial(), s->surface, &keys); });
  wl_array_release(&keys);
}

void StandinCompositor::Key(std::uint32_t key, bool pressed) {
  ToKeyboards([&](wl_resource* k) {
    // key is a Linux evdev keycode, e.g. 30 for KEY_A.
    wl_keyboard_send_key(k, NextSerial(), Now(), key,
                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  });
}

void StandinCompositor::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                  std::uint32_t group) {
  ToKeyboards([&](wl_resource* k) { wl_keyboard_send_modifiers(k, NextSerial(), depressed, latched, locked, group); });
}

void StandinCompositor::Keymap(std::uint32_t format, const std::string& bytes) {
  if (!seat_) return;
  for (wl_resource* k : seat_->keyboards) {
    // A new memfd for each keyboard, closed after its event is sent.
    const int fd = memfd_create("standin-keymap", MFD_CLOEXEC);
    if (fd < 0) continue;
    // A short write skips that keyboard, which gets no keymap; empty bytes give an empty file and
    // size 0.
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      close(fd);
      continue;
    }
    wl_keyboard_send_keymap(k, format, fd, static_cast<std::uint32_t>(bytes.size()));
    close(fd);
  }
  Flush();
}

void StandinCompositor::RemoveSeat() {
  if (!seat_ || !seat_->global) return;
  // Bound seats and their pointers and keyboards stay usable; only new binds become impossible.
  wl_global_remove(seat_->global);
  seat_->global = nullptr;  // destroyed with the display
  Flush();
}

StandinCompositor::Surface* StandinCompositor::FirstLive(bool toplevel) const {
  for (const auto& s : surfaces_) {
    // With toplevel true, only a live surface that still has its xdg_toplevel counts.
    if (s->surface && (!toplevel || s->toplevel)) return s.get();
  }
  return nullptr;
}

// The list holds the fullscreen state only when the client asked for it.
void StandinCompositor::SendConfigure(Surface& s, std::int32_t width, std::int32_t height) {
  std::vector<std::uint32_t> states;
  if (s.state.fullscreen) states.push_back(XDG_TOPLEVEL_STATE_FULLSCREEN);
  SendConfigure(s, width, height, states);
}

void StandinCompositor::SendConfigure(Surface& s, std::int32_t width, std::int32_t height,
                                      const std::vector<std::uint32_t>& stateList) {
  // A surface without a live toplevel and xdg_surface gets nothing, and `configured` stays as it
  // was.
  if (!s.toplevel || !s.xdgSurface) return;
  wl_array states;
  wl_array_init(&states);
  for (std::uint32_t value : stateList) {
    auto* state = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)));
    if (state) *state = value;
  }
  // The toplevel's configure comes first; xdg_surface.configure closes the sequence with the
  // serial the client acks.
  xdg_toplevel_send_configure(s.toplevel, width, height, &states);
  wl_array_release(&states);
  // Pre-incremented, so the first serial sent is 1.
  xdg_surface_send_configure(s.xdgSurface, ++serial_);
  // Commit then sends no 0 x 0 configure of its own for this surface.
  s.configured = true;
}

std::uint32_t StandinCompositor::Configure(std::int32_t width, std::int32_t height) {
  for (const auto& s : surfaces_) {
    // Surfaces without a toplevel are skipped inside SendConfigure.
    if (s->surface) SendConfigure(*s, width, height);
  }
  Flush();
  // The last serial sent, unchanged when no surface was configured.
  return serial_;
}

bool StandinCompositor::PostError(Target target, std::uint32_t code, const std::string& message) {
  wl_resource* r = nullptr;
  switch (target) {
    case Target::Shell: r = shell_; break;
    // The first live surface in creation order.
    case Target::Surface: r = FirstLive(false) ? FirstLive(false)->surface : nullptr; break;
    case Target::Toplevel: r = FirstLive(true) ? FirstLive(true)->toplevel : nullptr; break;
  }
  // Sends nothing and returns false when the target object does not exist.
  if (!r) return false;
  // "%s" keeps any '%' in the message literal; the error ends the client's connection.
  wl_resource_post_error(r, code, "%s", message.c_str());
  Flush();
  return true;
}

void StandinCompositor::CloseClient() {
  // Destroying the client fires the ClientGone listener, which clears client_, so a second call
  // does nothing and held buffers going with the client record no violation.
  if (client_) wl_client_destroy(client_);
}

}  // namespace toddle::waylandtest
