#pragma once

// The headless rider: holds the on-screen steering stick toward the bike's next waypoint, as a
// thumb would. It reads the bike (where it is, which waypoint it heads for) and never writes it.

#include <string>

#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace moto {
class World;
}
namespace moto::bike {
class ZelvoTorvane;
}
namespace moto::frontend {
class kz1;
}

namespace moto::apps {

class StickAutopilot : public InputSource {
 public:
  explicit StickAutopilot(std::string bikeName) : bikeName_(std::move(bikeName)) {}
  void Sample(World& world, InputState& state) override;

  /// The deflection the thumb holds for a waypoint `angleDegrees` off the heading (positive to
  /// the right) while riding at `speedKmh`; x beyond 0.5 steers, y above 0 drives.
  static Vector2 Deflection(float angleDegrees, float speedKmh);

  /// Waypoints closer than this are passed soon; the thumb already aims at the one after, metres.
  static constexpr float kLookAhead = 25.0f;

 private:
  std::string bikeName_;
  // Found once and kept while they live.
  Ref<frontend::kz1> input_;
  Ref<bike::ZelvoTorvane> bike_;
};

}  // namespace moto::apps
