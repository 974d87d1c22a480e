// make bench: how often the Linux saver on Wayland wakes while an output shows it and while
// none does, against the Wayland tests' stand-in compositor (tests/wayland/standin_compositor.h),
// since no compositor of the rigs powers an output down (sway 1.7 refuses `dpms off` on
// headless and nested outputs). Three phases of the same run: frame callbacks answered every
// 16 ms as a 60 Hz screen answers them (shown), answered no more (outputs powered down), and
// the last output gone; each is measured for the given seconds after 2 s, as context switches
// of the process (each wait that ends is one) and its CPU time, both per minute.
//   usage: unseen-wakeups [--seconds N] TODDLE
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin_compositor.h"

namespace {

using namespace toddle::testrig;
using toddle::waylandtest::StandinCompositor;

// CPU time of the process's main thread so far, in nanoseconds (the scheduler's own count).
long long CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

struct Figures {
  double wakeups = 0, cpuMs = 0;  // per minute
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::string hackPath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else {
      hackPath = a;
    }
  }
  if (hackPath.empty()) {
    std::fprintf(stderr, "usage: unseen-wakeups [--seconds N] TODDLE\n");
    return 2;
  }

  StandinCompositor::Offer offer;
  offer.framesAtOnce = false;
  StandinCompositor compositor(offer);
  if (!compositor.Ready()) {
    std::fprintf(stderr, "unseen-wakeups: the stand-in compositor did not start\n");
    return 1;
  }
  TempDir dir;
  Process::Setup setup;
  setup.env = {"WAYLAND_SOCKET=" + std::to_string(compositor.ClientFd())};
  setup.output = dir.Path() + "/toddle.txt";
  Process hack({hackPath, "--wayland"}, setup);
  compositor.ClientStarted();

  bool answering = true;
  auto lastAnswer = std::chrono::steady_clock::now();
  const auto serve = [&](Ms ms) {
    compositor.ServeUntil(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (answering && now - lastAnswer >= 16ms) {
            compositor.AnswerFrames();
            lastAnswer = now;
          }
          return hack.Ended();
        },
        ms);
  };
  const auto measure = [&] {
    serve(2s);
    const long s0 = ContextSwitches(hack.Pid());
    const long long c0 = CpuNs(hack.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    serve(Ms(seconds * 1000));
    const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 60;
    return Figures{(ContextSwitches(hack.Pid()) - s0) / minutes, (CpuNs(hack.Pid()) - c0) / 1e6 / minutes};
  };

  serve(3s);  // start-up and the intro's first parts
  if (hack.Ended() || !compositor.ShowsFullscreenBuffer()) {
    std::fprintf(stderr, "unseen-wakeups: toddle did not show its window:\n%s\n", ReadText(setup.output).c_str());
    return 1;
  }
  const Figures on = measure();
  answering = false;
  const Figures off = measure();
  compositor.RemoveOutput(0, false);
  const Figures gone = measure();
  hack.Signal(SIGTERM);
  compositor.ServeUntil([&] { return hack.Ended(); }, 10s);

  std::printf("toddle on Wayland (the tests' stand-in compositor), %d s per phase after 2 s:\n\n", seconds);
  std::printf("| toddle --wayland | frames answered at 60 Hz (shown) | no frame callbacks (outputs off) | no output left |\n");
  std::printf("| --- | ---: | ---: | ---: |\n");
  std::printf("| wake-ups a minute (context switches) | %.0f | %.0f | %.0f |\n", on.wakeups, off.wakeups, gone.wakeups);
  std::printf("| CPU time per minute | %.1f ms | %.1f ms | %.1f ms |\n", on.cpuMs, off.cpuMs, gone.cpuMs);
  return hack.ExitStatus(0ms) == 0 ? 0 : 1;
}
