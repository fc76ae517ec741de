#pragma once

#include <cstdint>
#include <random>

namespace moto {

/// The phone's seeded random source. The engine's own draws avoid std distributions, whose
/// results differ between standard libraries, so a seed gives the same race everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  /// Uniform in [0, 1).
  float value() { return static_cast<float>(engine_() >> 40) * (1.0f / 16777216.0f); }
  /// Uniform float in [min, max].
  float Range(float min, float max) { return min + (max - min) * value(); }
  /// Uniform int in [min, maxExclusive); min when the range is empty.
  int Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const std::uint64_t span = static_cast<std::uint64_t>(maxExclusive - min);
    return min + static_cast<int>(engine_() % span);
  }
  std::uint64_t Next() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace moto
