#pragma once

// The rider's speed and gear on the race screen. The race rules' texts (clock, countdown, places,
// result) stay as they are; this writes two texts of its own, from the bike this phone rides.

#include "bike/zelvo_torvane.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::presentation {

class Speedometer : public Component {
 public:
  MOTO_COMPONENT(Speedometer)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  Ref<Text> t;  ///< shows the speed, whole km/h
  Ref<Text> g;  ///< shows the gear ("R" while reversing); may be absent

  /// The bike this phone's rider rides: ridden by no computer and owned here (every bike of an
  /// offline race is; online, only the phone's own). Null when the scene holds none.
  static bike::ZelvoTorvane* RiderBike(World& world);

 private:
  Ref<bike::ZelvoTorvane> bike_;
};

}  // namespace moto::presentation
