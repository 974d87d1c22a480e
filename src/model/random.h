// The pseudo-random generator of the element model: reseeded from a clock, values in [0, 1).
// Tests and tools inject a scripted sequence instead.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

namespace toddle::model {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Reseed() = 0;  // from the clock; scripted sources ignore it
  virtual float Next() = 0;   // 0 <= r < 1
};

// A small, fast generator (xorshift64*) seeded from a nanosecond clock mixed through
// splitmix64, so that two reseeds at different nanoseconds give unrelated sequences.
class ClockRandom final : public RandomSource {
 public:
  ClockRandom();
  void Reseed() override;
  float Next() override;
  void SeedWith(std::uint64_t seed);  // for reproducible runs in tools and tests
  std::uint64_t LastSeed() const { return lastSeed_; }

 private:
  std::uint64_t state_ = 1;
  std::uint64_t lastSeed_ = 0;
  std::uint64_t lastClock_ = 0;
};

struct RandomExhausted : std::runtime_error {
  RandomExhausted() : std::runtime_error("the scripted random values ran out") {}
};

// Hands out the given values in order; throws RandomExhausted when they run out.
class SequenceRandom final : public RandomSource {
 public:
  explicit SequenceRandom(std::vector<float> values) : values_(values.begin(), values.end()) {}
  void Reseed() override { ++reseeds_; }
  float Next() override;
  std::size_t Remaining() const { return values_.size(); }
  int Reseeds() const { return reseeds_; }

 private:
  std::deque<float> values_;
  int reseeds_ = 0;
};

}  // namespace toddle::model
