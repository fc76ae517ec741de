#pragma once

#include "bike/zelvo_torvane.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "presentation/skidmarks.h"

namespace moto::presentation {

/// Sits on a wheel beside its wheel collider and, in every physics step in which the tyre slips
/// hard enough while the bike moves, adds a mark to the scene's skid mark manager, chained to the
/// mark of the step before so that one slide draws one strip.
class ZelvoWheelSkidmarks : public Component {
 public:
  MOTO_COMPONENT(ZelvoWheelSkidmarks)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;

  Ref<bike::ZelvoTorvane> vehicle;      ///< the bike this wheel belongs to
  Ref<Rigidbody> vehicleRigid;          ///< the bike's body, taken from `vehicle` at start
  float startSlipValue = 0.25f;         ///< sideways slip above which a mark is drawn (no unit)
  Ref<ZelvoSkidmarks> skidmarks;        ///< the scene's manager, found at start; empty without one
  int lastSkidmark = -1;                ///< mark added in the previous step, -1 when the strip ended
  Ref<WheelCollider> wheel_col;         ///< the wheel collider on this object, taken at start
  float wheelSlipAmountSideways = 0;    ///< |sideways slip| of the latest step
  float wheelSlipAmountForward = 0;     ///< |forward slip| of the latest step

  /// One step's decision from the wheel's ground hit (cleared when the wheel is in the air), the
  /// bike's velocity (m/s, world) and the step length (s). FixedUpdate feeds it the live values.
  void SkidStep(const WheelHit& hit, Vector3 velocity, float dt);
};

}  // namespace moto::presentation
