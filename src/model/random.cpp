// The clock-seeded generator and the scripted sequence.
#include "model/random.h"

#include <chrono>

namespace toddle::model {
namespace {

std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t ClockNanoseconds() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<nanoseconds>(high_resolution_clock::now().time_since_epoch()).count());
}

}  // namespace

ClockRandom::ClockRandom() { Reseed(); }

void ClockRandom::Reseed() {
  std::uint64_t now = ClockNanoseconds();
  // A coarse clock could repeat a reading; never reuse a seed within one run.
  if (now <= lastClock_) now = lastClock_ + 1;
  lastClock_ = now;
  SeedWith(now);
}

void ClockRandom::SeedWith(std::uint64_t seed) {
  lastSeed_ = seed;
  state_ = SplitMix64(seed);
  if (state_ == 0) state_ = 0x2545F4914F6CDD1Dull;  // xorshift must not start at zero
}

float ClockRandom::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const std::uint64_t x = state_ * 0x2545F4914F6CDD1Dull;
  // The top 24 bits make an exact single-precision value in [0, 1).
  return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
}

float SequenceRandom::Next() {
  if (values_.empty()) throw RandomExhausted();
  const float v = values_.front();
  values_.pop_front();
  return v;
}

}  // namespace toddle::model
