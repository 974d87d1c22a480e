// toddle_tick_bench: one tick of sc2's animation on the headless model with real picture
// pixels, on a 1920 x 1080 screen, alone and with the paint of what it changed (the union of
// HUM1's old and new boxes) into a 1920 x 1080 buffer; and a full-screen repaint for scale.
// The sprite only walks: the draws come from the clock-seeded generator, narrowed to the
// four walks, so every measured tick is a walking tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "backends/headless/headless_platform.h"
#include "model/random.h"
#include "raster/software_canvas.h"
#include "program/saver/sc2.h"
#include "program/startup/module1.h"

namespace {

using toddle::raster::PaintForm;
using toddle::raster::PixelBox;
using toddle::model::RectPx;

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr float kTwipsPerPixel = 15;

// The program's generator (reseeded from the clock on every tick), its values scaled into
// [0, 0.8) so that a draw gives a walk, 1 to 4, and never the approach.
class WalkingRandom final : public toddle::model::RandomSource {
 public:
  void Reseed() override { clock_.Reseed(); }
  float Next() override { return clock_.Next() * 0.8f; }

 private:
  toddle::model::ClockRandom clock_;
};

// The saver running on the headless model, past its intro, the sprite walking and visible.
class WalkingSaver {
 public:
  WalkingSaver() : platform_({kScreenW * kTwipsPerPixel, kScreenH * kTwipsPerPixel, kTwipsPerPixel, kTwipsPerPixel}),
                   canvas_(kScreenW, kScreenH) {
    platform_.SetDecodePixels(true);
    platform_.UseRandom(std::make_unique<WalkingRandom>());
    platform_.SetCommandLine(u"/s");
    run_ = std::make_unique<toddle::program::ProgramRun>();
    PaintAll();
    // 15 intro ticks, then one acting tick without a frame: from the 17th the sprite shows.
    for (int i = 0; i < 20; ++i) Tick(true);
  }

  toddle::program::Sc2& sc2() { return run_->program.sc2(); }
  bool Walking() { return sc2().Action >= 1 && sc2().Action <= 4 && sc2().Sprite().Picture() != nullptr; }

  // One tick; with `paint`, the union of HUM1's boxes before and after goes to the buffer.
  // Returns the number of pixels painted.
  long long Tick(bool paint) {
    const RectPx before = PixelBox(sc2().Sprite(), platform_.Screen());
    platform_.TickTimers(sc2());
    if (!paint) return 0;
    const RectPx dirty = toddle::model::Union(before, PixelBox(sc2().Sprite(), platform_.Screen()));
    PaintForm(sc2(), platform_.Screen(), dirty, canvas_);
    return static_cast<long long>(dirty.width) * dirty.height;
  }

  void PaintAll() { PaintForm(sc2(), platform_.Screen(), {0, 0, kScreenW, kScreenH}, canvas_); }
  const toddle::raster::SoftwareCanvas& Canvas() const { return canvas_; }

 private:
  toddle::headless::HeadlessPlatform platform_;
  std::unique_ptr<toddle::program::ProgramRun> run_;
  toddle::raster::SoftwareCanvas canvas_;
};

void BM_WalkingTick(benchmark::State& state) {
  WalkingSaver saver;
  if (!saver.Walking()) state.SkipWithError("the sprite is not walking");
  for (auto _ : state) saver.Tick(false);
  if (!saver.Walking()) state.SkipWithError("the sprite stopped walking");
}
BENCHMARK(BM_WalkingTick);

void BM_WalkingTickAndPaint(benchmark::State& state) {
  WalkingSaver saver;
  if (!saver.Walking()) state.SkipWithError("the sprite is not walking");
  long long pixels = 0;
  for (auto _ : state) {
    pixels += saver.Tick(true);
    benchmark::DoNotOptimize(saver.Canvas().Pixels().data());
  }
  if (!saver.Walking()) state.SkipWithError("the sprite stopped walking");
  state.counters["px_per_tick"] = benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WalkingTickAndPaint);

void BM_FullScreenRepaint(benchmark::State& state) {
  WalkingSaver saver;
  for (auto _ : state) {
    saver.PaintAll();
    benchmark::DoNotOptimize(saver.Canvas().Pixels().data());
  }
}
BENCHMARK(BM_FullScreenRepaint);

}  // namespace

BENCHMARK_MAIN();
