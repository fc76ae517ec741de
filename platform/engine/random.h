#pragma once

#include <cstdint>
#include <random>

namespace moto {

/// The phone's seeded random source. The engine's own draws avoid std distributions, whose
/// results differ between standard libraries, so a seed gives the same race everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed), seed_(seed) {}
  /// The seed and the numbers drawn since: together they say where the sequence stands, so a
  /// recording can put a fresh phone's source at the same place.
  std::uint64_t seed() const { return seed_; }
  std::uint64_t draws() const { return draws_; }
  void SeekTo(std::uint64_t seed, std::uint64_t draws) {
    engine_.seed(seed);
    seed_ = seed;
    engine_.discard(draws);
    draws_ = draws;
  }
  /// Uniform in [0, 1).
  float value() { return static_cast<float>(Draw() >> 40) * (1.0f / 16777216.0f); }
  /// Uniform float in [min, max].
  float Range(float min, float max) { return min + (max - min) * value(); }
  /// Uniform int in [min, maxExclusive); min when the range is empty.
  int Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const std::uint64_t span = static_cast<std::uint64_t>(maxExclusive - min);
    return min + static_cast<int>(Draw() % span);
  }
  std::uint64_t Next() { return Draw(); }

 private:
  std::uint64_t Draw() {
    ++draws_;
    return engine_();
  }
  std::mt19937_64 engine_;
  std::uint64_t seed_ = 1;
  std::uint64_t draws_ = 0;
};

}  // namespace moto
