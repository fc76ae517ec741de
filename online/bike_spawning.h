#pragma once

// Each phone of an online race creates its own bike when the race scene starts: from the
// template of its stored paint, at the start slot of its place in the player list. The service
// makes the copies on the other phones.

#include <array>

#include "platform/engine/math.h"
#include "platform/net/service_callbacks.h"

namespace moto::online {

class GameM : public net::ServiceCallbacks {
 public:
  MOTO_COMPONENT(GameM)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  int a = 0;  ///< paint index read from the stored "y" at start, 0..4

  /// Start positions of places 0..3 in the online race scene, world metres.
  static const std::array<Vector3, 4> kSlots;
  /// The common start orientation, Euler degrees.
  static const Vector3 kSlotEuler;

 private:
  void CreateBike(int place);
};

}  // namespace moto::online
