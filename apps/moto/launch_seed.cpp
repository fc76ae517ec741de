#include "apps/moto/launch_seed.h"

#include <chrono>
#include <random>

namespace moto::apps {

std::uint64_t LaunchSeed() {
  std::random_device device;
  // Where the device is a fixed sequence (some platforms' fallback), the clock still tells two
  // launches apart.
  const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::uint64_t drawn = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return drawn ^ (clock * 0x9E3779B97F4A7C15ull);
}

}  // namespace moto::apps
