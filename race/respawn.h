#pragma once

// Respawn volumes: a bike that enters one is put back at the last safe pose its controller saved,
// held still for a tenth of a second and released. The table of bike names covers the offline
// bikes and the online ones, which the networked start names.

#include <string_view>

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "platform/net/networked_behaviour.h"
#include "race/race_clock.h"

namespace moto::race {

class wjsl : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(wjsl)
  void Fields(FieldVisitor& v) override;
  void OnTriggerEnter(Collider& other) override;
  /// What entering the volume does, given the entering collider's object.
  void Entered(GameObject& other);

  Ref<Text> t, t1;   ///< carry no behaviour
  Ref<sj> s;         ///< carries no behaviour
  bool w = false;    ///< carries no behaviour
  bool m = false;    ///< online result: when set the losers' second line stays empty
  bool n1 = false;   ///< carries no behaviour
  Ref<Component> r;  ///< the camera follower; carries no behaviour
  bool m1 = false;   ///< busy: a reset of "ZelvoPolice Bike (1)" runs
  bool a = false;    ///< busy: a reset of "ZelvoPolice Bike" runs
  bool a1 = false;   ///< busy: a reset of "ZelvoPolice Bike1" runs
  bool a2 = false;   ///< busy: a reset of "ZelvoPolice Bike2" runs
  bool a3 = false;   ///< busy: a reset of "ZelvoPolice Bike3" runs

  /// Race screen button: rides the online race again, loading its scene through the service as
  /// the room's start command does.
  void cx();

  /// The reset routines, one per bike name in the order of the dispatch table.
  Routine load();
  Routine load1();
  Routine load2();
  Routine load3();
  Routine load4();

  /// Whether a reset of the bike of that name runs in this volume (its busy flag).
  bool Resetting(std::string_view bikeName) const;
  /// An online result leaves the losers' second line empty rather than "You Lost".
  bool losersLineStaysEmpty() const { return m; }

  /// How long a reset holds the rider's bike still, seconds.
  static constexpr float kHoldSeconds = 0.1f;

 private:
  Routine Reset(const char* bikeName, bool& busy);
};

}  // namespace moto::race
