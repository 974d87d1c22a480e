// A stand-in Wayland compositor of the tests' own, on libwayland-server, for what a real one
// will not do on request: post a protocol error on one of the hack's objects, offer an old
// wl_compositor, send sizes no output has, leave at a moment the test picks. It serves one
// client over a socket pair, the hack started with the other end in WAYLAND_SOCKET, and runs
// on the test's thread: the test serves it while it waits for what it expects.
//
// It offers wl_compositor (version 4 unless told otherwise), wl_shm, xdg_wm_base version 1,
// wl_subcompositor and wp_viewporter (unless told otherwise), wp_single_pixel_buffer_manager_v1
// and wp_fractional_scale_v1 when told to, one wl_output (1280x720, at scale 1 unless told
// otherwise; more come and go when the test says), and a seat when told to. A toplevel's first commit is answered with a configure of 0 x 0
// (the client picks: the output's size); later ones come when the test sends them. A committed
// buffer is released at once, when the next one replaces it, or when the test says (Offer's
// release); while it holds one, the client must neither write nor destroy it, and what it does
// is kept as a violation (a surface whose role went, unmapped, holds nothing). A frame callback
// is answered at once, or when the test says (as outputs that are powered down answer none);
// surfaces enter and leave outputs when the test says; what it keeps is what
// each surface became (its buffer's size and pixels, scale, viewport, place as a subsurface),
// so a test can wait for "a fullscreen toplevel with a buffer attached" and put together what
// a screen would show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/rig.h"

struct wl_client;
struct wl_display;
struct wl_event_loop;
struct wl_resource;

namespace toddle::waylandtest {

class StandinCompositor {
 public:
  // When a committed buffer is released.
  enum class Release { AtOnce, WhenReplaced, WhenTold };

  struct Offer {
    int compositorVersion = 4;
    int outputScale = 1;
    int outputWidth = 1280, outputHeight = 720;  // the output's mode, in its own pixels
    bool subcompositor = true;
    bool viewporter = true;
    bool singlePixelBuffers = false;
    int fractionalScale = 0;  // the preferred scale in 120ths it tells every surface; 0: not offered
    Release release = Release::AtOnce;
    bool framesAtOnce = true;  // else frame callbacks are answered when the test says
    int outputs = 1;           // announced at start, each of the size and scale above
    bool keepPixels = true;    // else SurfaceState holds no pixels (a fuzzer has no use for them)
    bool seat = false;         // a wl_seat (version 5) with a pointer and a keyboard
  };

  // What became of one of the client's surfaces, as of its last commit.
  struct SurfaceState {
    bool alive = true;        // the client has not destroyed it
    bool toplevel = false;    // it has the xdg_toplevel role
    bool fullscreen = false;  // its toplevel asked to be fullscreen
    bool buffer = false;      // its last commit left a buffer attached
    std::uint32_t acked = 0;        // the last configure serial the client acknowledged
    int bufferCommitsSinceAck = 0;  // commits that attached a buffer after that
    int bufferCommits = 0;          // commits that attached a buffer, all told
    // The buffer its last commit left attached: its size, and its pixels (0x00RRGGBB; for a
    // single-pixel buffer its one colour; none for shared memory of more than 16 Mi pixels).
    int bufferWidth = 0, bufferHeight = 0;
    bool singlePixel = false;
    std::vector<std::uint32_t> pixels;
    int bufferScale = 1;
    int viewportWidth = -1, viewportHeight = -1;  // the viewport's destination; -1: none
    bool noInput = false;                         // its input region is empty
    int parent = -1;      // as a subsurface, the index of its parent in Surfaces(); else -1
    int x = 0, y = 0;     // its place on the parent, in logical pixels
    int output = -1;      // the output its toplevel asked to be fullscreen on; -1: none named
  };

  // The objects of the client a test can post a protocol error on.
  enum class Target { Shell, Surface, Toplevel };

  explicit StandinCompositor(const Offer& offer);
  StandinCompositor() : StandinCompositor(Offer{}) {}
  ~StandinCompositor();
  StandinCompositor(const StandinCompositor&) = delete;
  StandinCompositor& operator=(const StandinCompositor&) = delete;

  // Whether the display and the client on the socket pair could be made.
  bool Ready() const { return client_ != nullptr; }
  // The client's end of the socket pair: a child started now inherits it (its number is the
  // child's WAYLAND_SOCKET).
  int ClientFd() const { return clientFd_; }
  // Closes this process's copy of the client's end once the child has its own: the
  // connection then ends when the child does.
  void ClientStarted();
  // Hands the client's end to a client in this process (wl_display_connect_to_fd owns it).
  int TakeClientFd();
  // Serves what the client has sent, waiting at most `timeoutMs` for it.
  void ServeOnce(int timeoutMs);

  // Serves the client until `done` holds or `within` has passed; true when it held.
  bool ServeUntil(const std::function<bool()>& done, testrig::Ms within);

  // Whether the client is still connected.
  bool Connected() const { return client_ != nullptr; }
  // Every surface the client made, in the order it made them.
  std::vector<SurfaceState> Surfaces() const;
  // Whether a live fullscreen toplevel has a buffer attached.
  bool ShowsFullscreenBuffer() const;
  // The most pixels of a shared-memory buffer the client has committed on any surface.
  long LargestBuffer() const { return largestBuffer_; }
  // Sends every live toplevel a configure of `width` x `height` (fullscreen), then its
  // xdg_surface the configure that completes it; returns that configure's serial.
  std::uint32_t Configure(std::int32_t width, std::int32_t height);
  // Buffers committed and not yet released, on live surfaces.
  std::size_t Held() const { return held_.size(); }
  // Releases the held buffer `which` (modulo their number; the oldest is 0).
  void ReleaseHeld(std::size_t which);
  // Answers every frame callback asked for.
  void AnswerFrames();
  // What the client did to a buffer it had committed and that was not released: each a line.
  const std::vector<std::string>& Violations() const { return violations_; }
  // --- Outputs: numbered from 0 in the order they were announced ---
  // Announces another output; its number.
  int AddOutput(int width, int height, int scale);
  // Announces that the output goes. With `eventsAfter`, what a compositor may have queued
  // before it follows at once: the output's mode, scale and done, and the pointer's enter on
  // and leave from the surface fullscreen on it.
  void RemoveOutput(int output, bool eventsAfter);
  // A new mode and scale for the output, then done.
  void ChangeOutput(int output, int width, int height, int scale);
  // The outputs announced and not removed.
  std::vector<int> LiveOutputs() const;
  // Tells the surface that it is now on the output (wl_surface.enter), or no longer
  // (wl_surface.leave).
  void SurfaceOnOutput(int surface, int output, bool on);

  // --- One surface (an index in Surfaces()), when it is live ---
  // A configure of its toplevel with `states` (xdg_toplevel states), then its xdg_surface's.
  void ConfigureOne(int surface, std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& states);
  // The fractional scale the compositor prefers for it, in 120ths (with Offer::fractionalScale).
  void PreferScale(int surface, std::uint32_t scale120);

  // --- Input, with Offer::seat: each event goes to every pointer or keyboard the client has ---
  void PointerEnter(int surface);
  void PointerLeave(int surface);
  void PointerMotion(double x, double y);
  void PointerButton(std::uint32_t button, bool pressed);
  void KeyboardEnter(int surface);
  void Key(std::uint32_t key, bool pressed);
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  // A keymap of `format` with `bytes` as its text (a memory file of their size).
  void Keymap(std::uint32_t format, const std::string& bytes);
  // The seat goes (its global is removed).
  void RemoveSeat();

  // Posts a protocol error with `code` on the client's object; false when it has none such.
  bool PostError(Target target, std::uint32_t code, const std::string& message);
  // The compositor leaves: the client's connection is closed.
  void CloseClient();

 private:
  friend struct Requests;
  struct Surface;
  struct HeldBuffer;
  struct Output;
  struct Seat;

  void Flush();
  // A buffer committed on `surface`: held, or released as the offer says.
  void Hold(Surface& surface, wl_resource* buffer);
  void Forget(const std::function<bool(const HeldBuffer&)>& which);
  Surface* FirstLive(bool toplevel) const;
  Surface* Live(int index) const;
  // Sends to each of the client's pointers (each event then a frame) or keyboards.
  void ToPointers(const std::function<void(wl_resource*)>& send);
  void ToKeyboards(const std::function<void(wl_resource*)>& send);
  std::uint32_t NextSerial() { return ++serial_; }
  void SendConfigure(Surface& surface, std::int32_t width, std::int32_t height);
  void SendConfigure(Surface& surface, std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& states);

  Offer offer_;
  wl_display* display_ = nullptr;
  wl_event_loop* loop_ = nullptr;
  wl_client* client_ = nullptr;
  int clientFd_ = -1;
  wl_resource* shell_ = nullptr;  // the client's xdg_wm_base, while it has one
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::uint32_t serial_ = 0;
  long largestBuffer_ = 0;
  std::vector<std::unique_ptr<HeldBuffer>> held_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::unique_ptr<Seat> seat_;
  std::vector<std::string> violations_;
  struct ClientGone;
  std::unique_ptr<ClientGone> clientGone_;
};

}  // namespace toddle::waylandtest
