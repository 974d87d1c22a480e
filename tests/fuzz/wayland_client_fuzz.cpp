// Fuzz target over what a compositor sends: the real Wayland client (the platform and the
// saver on it) against the stand-in compositor of the Wayland tests, in this process. The
// input's first bytes choose what the compositor offers; the rest is a sequence of its moves:
// configures of any size and state, whole and fractional scales, outputs added, removed (with
// their events still queued) and changed, buffers released in any order or never, frame
// callbacks late or never, pointer and keyboard events (also for surfaces that went), a bad
// keymap, the seat removed, a protocol error, the connection closed, and the clock moved on
// between them. Then the saver is closed as by SIGTERM. AddressSanitizer, UndefinedBehavior-
// Sanitizer and LeakSanitizer watch the client; the stand-in's record of a held buffer written
// or destroyed is a failed invariant (abort).
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/software/ending_signals.h"
#include "backends/wayland/wayland_platform.h"
#include "program/startup/module1.h"
#include "wayland/standin_compositor.h"
#include "xdg-shell-server-protocol.h"

namespace {

using toddle::waylandtest::StandinCompositor;

// The platform on a clock the input moves.
class FuzzedPlatform : public toddle::wayland::WaylandPlatform {
 public:
  using WaylandPlatform::WaylandPlatform;
  long long NowMs() override { return now; }
  long long now = 1'000'000;
};

// A size from the compositor: mostly what screens have, now and then 0, 1, negative or huge.
std::int32_t Size(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 1 << 30;
    case 3: return INT32_MAX;
    case 4: return -1;
    case 5: return in.ConsumeIntegralInRange<std::int32_t>(0, 5000);
    default: return in.ConsumeIntegralInRange<std::int32_t>(64, 800);
  }
}

// One turn of the client's loop, without waiting: timers, paint, requests out; the compositor
// serves them; events in.
void Turn(StandinCompositor& compositor, FuzzedPlatform& platform) {
  if (platform.ProcessEnded()) return;
  platform.FireDueTimers();
  if (platform.ProcessEnded()) return;
  platform.PaintChanges();
  platform.Flush();
  compositor.ServeOnce(0);
  if (!platform.PrepareToWait()) {
    platform.Dispatch(false);
    return;
  }
  pollfd fd{platform.Fd(), POLLIN, 0};
  const bool readable = poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
  platform.Dispatch(readable);
}

// A surface of the client's, most often a live toplevel.
int SomeSurface(FuzzedDataProvider& in, const StandinCompositor& compositor) {
  const auto surfaces = compositor.Surfaces();
  if (surfaces.empty()) return 0;
  return in.ConsumeIntegralInRange<int>(0, static_cast<int>(surfaces.size()) - 1);
}

int SomeOutput(FuzzedDataProvider& in, const StandinCompositor& compositor) {
  const std::vector<int> live = compositor.LiveOutputs();
  if (live.empty() || in.ConsumeBool()) return in.ConsumeIntegralInRange(0, 7);
  return live[in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1)];
}

// TODDLE_FUZZ_TRACE set: each move's number goes to standard error, to read a crash by.
const bool kTrace = std::getenv("TODDLE_FUZZ_TRACE") != nullptr;

void Move(FuzzedDataProvider& in, StandinCompositor& compositor, FuzzedPlatform& platform) {
  const int move = in.ConsumeIntegralInRange(0, 19);
  if (kTrace) std::fprintf(stderr, "move %d\n", move);
  switch (move) {
    case 0: {
      std::vector<std::uint32_t> states;
      for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) states.push_back(in.ConsumeIntegralInRange(0u, 10u));
      const std::int32_t w = Size(in), h = Size(in);
      compositor.ConfigureOne(SomeSurface(in, compositor), w, h, states);
      break;
    }
    case 1: {
      const std::int32_t w = Size(in), h = Size(in);
      compositor.Configure(w, h);
      break;
    }
    case 2: {
      const int output = SomeOutput(in, compositor);
      const std::int32_t w = Size(in), h = Size(in);
      compositor.ChangeOutput(output, w, h, in.ConsumeIntegralInRange(-2, 20));
      break;
    }
    case 3: {
      const std::int32_t w = Size(in), h = Size(in);
      compositor.AddOutput(w, h, in.ConsumeIntegralInRange(1, 3));
      break;
    }
    case 4: {
      const int output = SomeOutput(in, compositor);
      compositor.RemoveOutput(output, in.ConsumeBool());
      break;
    }
    case 5: {
      const std::uint32_t scales[] = {0, 1, 60, 120, 150, 180, 240, 360, 1920, 100000, UINT32_MAX};
      const int surface = SomeSurface(in, compositor);
      compositor.PreferScale(surface, in.PickValueInArray(scales));
      break;
    }
    case 6: compositor.ReleaseHeld(in.ConsumeIntegral<std::uint8_t>()); break;
    case 7: compositor.AnswerFrames(); break;
    case 8: case 9: case 10: {
      // Time goes by: the saver's timers, with turns between.
      platform.now += in.ConsumeIntegralInRange(0, 3000);
      for (int n = in.ConsumeIntegralInRange(1, 8); n > 0; --n) Turn(compositor, platform);
      break;
    }
    case 11: compositor.PointerEnter(SomeSurface(in, compositor)); break;
    case 12: compositor.PointerLeave(SomeSurface(in, compositor)); break;
    case 13: {
      const double x = in.ConsumeFloatingPointInRange(-1e6, 1e6), y = in.ConsumeFloatingPointInRange(-1e6, 1e6);
      compositor.PointerMotion(x, y);
      break;
    }
    case 14: {
      const std::uint32_t buttons[] = {0x110, 0x111, 0x112, 0x113, 0, 0xFFFFFFFF};
      const std::uint32_t button = in.PickValueInArray(buttons);
      compositor.PointerButton(button, in.ConsumeBool());
      break;
    }
    case 15: {
      compositor.KeyboardEnter(SomeSurface(in, compositor));
      const std::uint32_t d = in.ConsumeIntegral<std::uint32_t>(), l = in.ConsumeIntegral<std::uint32_t>();
      const std::uint32_t k = in.ConsumeIntegral<std::uint32_t>(), g = in.ConsumeIntegral<std::uint32_t>();
      compositor.Modifiers(d, l, k, g);
      break;
    }
    case 16: {
      const std::uint32_t key = in.ConsumeIntegral<std::uint32_t>();
      compositor.Key(key, in.ConsumeBool());
      break;
    }
    case 17: {
      // A keymap of any format and bytes (mostly not one at all).
      const std::uint32_t format = in.ConsumeIntegralInRange(0u, 2u);
      compositor.Keymap(format, in.ConsumeRandomLengthString(256));
      break;
    }
    case 18: compositor.RemoveSeat(); break;
    case 19:
      if (in.ConsumeBool()) {
        const StandinCompositor::Target targets[] = {StandinCompositor::Target::Shell,
                                                     StandinCompositor::Target::Surface,
                                                     StandinCompositor::Target::Toplevel};
        const auto target = in.PickValueInArray(targets);
        compositor.PostError(target, in.ConsumeIntegralInRange(0u, 9u), "from the fuzzer");
      } else {
        compositor.CloseClient();
      }
      break;
  }
}

// The ending signals the platform watches, made without taking libFuzzer's own handlers (its
// timeouts come as SIGALRM, which the saver's grace timer would answer by ending the process).
toddle::software::EndingSignals& Signals() {
  static toddle::software::EndingSignals* signals = [] {
    const int kept[] = {SIGALRM, SIGTERM, SIGINT, SIGPIPE};
    struct sigaction before[4];
    for (int i = 0; i < 4; ++i) sigaction(kept[i], nullptr, &before[i]);
    auto* made = new toddle::software::EndingSignals();
    for (int i = 0; i < 4; ++i) sigaction(kept[i], &before[i], nullptr);
    return made;
  }();
  return *signals;
}

void Require(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toddle::software::EndingSignals& signals = Signals();
  FuzzedDataProvider in(data, size);
  StandinCompositor::Offer offer;
  offer.compositorVersion = in.ConsumeBool() ? 4 : in.ConsumeIntegralInRange(1, 6);
  // Mostly the scales of screens, now and then what no screen has (the client keeps to 1..16).
  offer.outputScale = in.ConsumeIntegralInRange(0, 7) ? in.ConsumeIntegralInRange(1, 3) : in.ConsumeIntegralInRange(-1, 17);
  offer.outputWidth = Size(in);
  offer.outputHeight = Size(in);
  // Mostly with subsurfaces and the viewporter, as every desktop of today.
  offer.subcompositor = in.ConsumeIntegralInRange(0, 7) != 0;
  offer.viewporter = in.ConsumeIntegralInRange(0, 7) != 0;
  offer.singlePixelBuffers = in.ConsumeBool();
  offer.fractionalScale = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(1, 2000);
  const StandinCompositor::Release releases[] = {StandinCompositor::Release::AtOnce,
                                                 StandinCompositor::Release::WhenReplaced,
                                                 StandinCompositor::Release::WhenTold};
  offer.release = in.PickValueInArray(releases);
  offer.framesAtOnce = in.ConsumeBool();
  offer.outputs = in.ConsumeIntegralInRange(0, 3);
  offer.seat = in.ConsumeBool();
  offer.keepPixels = false;

  if (kTrace) {
    std::fprintf(stderr, "offer: version %d, scale %d, %dx%d, subcompositor %d, viewporter %d, single pixel %d, "
                 "fractional %d, release %d, frames at once %d, outputs %d, seat %d\n", offer.compositorVersion,
                 offer.outputScale, offer.outputWidth, offer.outputHeight, offer.subcompositor, offer.viewporter,
                 offer.singlePixelBuffers, offer.fractionalScale, static_cast<int>(offer.release), offer.framesAtOnce,
                 offer.outputs, offer.seat);
  }
  StandinCompositor compositor(offer);
  if (!compositor.Ready()) return 0;
  wl_display* display = wl_display_connect_to_fd(compositor.TakeClientFd());
  if (!display) return 0;
  {
    // The platform asks what the compositor offers and waits for the answers: the compositor
    // serves on another thread meanwhile, and only then.
    std::unique_ptr<FuzzedPlatform> platform;
    {
      std::atomic<bool> made{false};
      std::thread serve([&] {
        while (!made) compositor.ServeOnce(5);
      });
      platform = std::make_unique<FuzzedPlatform>(display, signals);
      made = true;
      serve.join();
    }
    if (platform->Usable()) {
      platform->SetCommandLine(u"/s");
      toddle::program::ProgramRun run;
      for (int n = 0; n < 4; ++n) Turn(compositor, *platform);
      for (int moves = 0; in.remaining_bytes() > 0 && moves < 200; ++moves) {
        Move(in, compositor, *platform);
        Turn(compositor, *platform);
      }
      // Ended as by SIGTERM.
      if (!platform->ProcessEnded()) platform->ApplicationClosed();
      for (int n = 0; n < 4; ++n) Turn(compositor, *platform);
      Require(platform->ProcessEnded(), "the saver ends when closed");
    }
    platform.reset();
  }
  wl_display_disconnect(display);
  Require(compositor.Violations().empty(),
          compositor.Violations().empty() ? "" : "the compositor saw: " + compositor.Violations().front());
  return 0;
}
