// toddle-soak: runs sc2's animation for a million ticks on the headless model with the
// program's own random draws, checks the animation's invariants after every tick, and checks
// that memory stays flat (peak resident memory at 100 thousand ticks against the end).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "backends/headless/headless_platform.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace {

// Reads the VmHWM line of Linux's /proc/self/status, the process's peak resident set in kB; strtol
// starts after the 6-character "VmHWM:" prefix, skips the padding and stops at " kB". Returns -1
// when no such line can be read.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Carries state between ticks: the tick number for messages, the failure count, and the size
// baseline of the current approach.
struct Checker {
  toddle::program::Sc2& sc2;
  long tick = 0;
  long failures = 0;
  // Set at the start of each approach and kept until the next one begins.
  float approachWidth = 0, approachHeight = 0;

  void Expect(bool ok, const char* what) {
    if (ok) return;
    // Every failure is counted, but only the first 20 are printed, so a broken invariant cannot
    // flood stderr over a million ticks.
    if (++failures <= 20) std::fprintf(stderr, "tick %ld: %s\n", tick, what);
  }

  // IntroTicks is passed in because it belongs to module1, not sc2.
  void Check(std::int16_t introTicks) {
    const toddle::model::Element& hum = sc2.Sprite();
    Expect(sc2.Action >= 0 && sc2.Action <= 7, "Action holds 0 to 7");
    Expect(sc2.ActionTicks >= 0 && sc2.ActionTicks <= 101, "ActionTicks holds 0 to 101");
    Expect(sc2.FrameStep >= 0 && sc2.FrameStep <= 4, "FrameStep holds 0 to 4");
    Expect(sc2.SeqStep >= 0 && sc2.SeqStep <= 99, "SeqStep holds 0 to 99");
    Expect(sc2.SeqStep == 0 || sc2.Action >= 5, "SeqStep is non-zero only while approaching, waving or retreating");
    Expect(sc2.ApproachPicks >= 0 && sc2.ApproachPicks <= 2, "ApproachPicks holds 0 to 2");
    Expect(introTicks >= 0 && introTicks <= 15, "IntroTicks holds 0 to 15");
    Expect(sc2.Action == 0 || introTicks == 0, "IntroTicks is 0 once the intro has ended");
    Expect(hum.Width() > 0 && hum.Height() > 0, "HUM1 keeps a positive size");
    // An approach begins when SeqStep first becomes 1; the sprite never shrinks below that.
    if (sc2.CurrentAct() == toddle::program::Sc2::Act::Approach && sc2.SeqStep == 1) {
      // The baseline sits 20 below the size at the first step, so later steps may shrink by up to
      // 20: a sprite of 1335 by 1485 at SeqStep 1 must stay at least 1315 by 1465.
      approachWidth = hum.Width() - 20;
      approachHeight = hum.Height() - 20;
    }
    if (sc2.SeqStep > 0) {
      Expect(hum.Stretch(), "Stretch is on through the approach sequence");
      Expect(hum.Width() >= approachWidth && hum.Height() >= approachHeight,
             "HUM1 never falls below its size when the approach began");
    }
    // For walk actions 1 to 4, an unstretched picture must be 89 by 99 pixels at 15 twips per
    // pixel, which is 1335 by 1485.
    if (sc2.Action >= 1 && sc2.Action <= 4 && hum.Picture() && !hum.Stretch()) {
      Expect(hum.Width() == 89 * 15.0f && hum.Height() == 99 * 15.0f, "a walk frame keeps HUM1 at walk size");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  long ticks = 1000000;
  // Text that is not a number reads as 0 and is refused by the check below.
  if (argc > 1) ticks = std::strtol(argv[1], nullptr, 10);
  if (ticks < 100000) {
    std::fprintf(stderr, "usage: %s [TICKS >= 100000]\n", argv[0]);
    return 2;
  }
  toddle::headless::HeadlessPlatform platform;
  platform.SetCommandLine(u"/s");
  toddle::program::ProgramRun run;
  toddle::program::Program& program = run.program;
  toddle::program::Sc2& sc2 = program.sc2();
  if (!sc2.IsLoaded()) {
    std::fprintf(stderr, "the saver did not start\n");
    return 1;
  }

  Checker checker{sc2};
  long approaches = 0, draws = 0, peakAt100k = 0;
  for (long t = 1; t <= ticks; ++t) {
    checker.tick = t;
    // Advances sc2's timers once per loop pass; the checks then see the state after that tick.
    platform.TickTimers(sc2);
    checker.Check(program.module1.IntroTicks);
    if (sc2.CurrentAct() == toddle::program::Sc2::Act::Approach && sc2.SeqStep == 1) ++approaches;
    if (sc2.Action != 0 && sc2.ActionTicks == 0) ++draws;  // a draw leaves ActionTicks at 0
    // Taking the baseline after 100 thousand ticks leaves start-up growth out of the comparison.
    // The check above guarantees that this tick is reached.
    if (t == 100000) peakAt100k = PeakResidentKiB();
  }
  const long peakAtEnd = PeakResidentKiB();
  // Flat: the later 900 thousand ticks may not add more than a mebibyte of peak memory.
  const bool flat = peakAtEnd - peakAt100k <= 1024;
  std::printf("ticks %ld, draws %ld, approaches %ld\n", ticks, draws, approaches);
  std::printf("peak resident memory: %ld KiB at 100000 ticks, %ld KiB at %ld ticks (%s)\n", peakAt100k,
              peakAtEnd, ticks, flat ? "flat" : "GROWING");
  if (approaches == 0) std::fprintf(stderr, "no approach sequence ran: the draw looks broken\n");
  // A run passes only with no broken invariant, flat memory and at least one approach.
  const bool ok = checker.failures == 0 && flat && approaches > 0;
  std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
  return ok ? 0 : 1;
}
