#include "presentation/wheel_skidmarks.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace moto::presentation {

void ZelvoWheelSkidmarks::Fields(FieldVisitor& v) {
  v("vehicle", vehicle);
  v("startSlipValue", startSlipValue);
}

void ZelvoWheelSkidmarks::Start() {
  wheel_col = gameObject().GetComponent<WheelCollider>();
  vehicleRigid = vehicle ? vehicle->gameObject().GetComponent<Rigidbody>() : nullptr;
  // By type, not by name: a scene may call its manager anything.
  skidmarks = world().FindObjectOfType<ZelvoSkidmarks>();
  if (!skidmarks)
    log().Info(
        "No skidmarks object found. Skidmarks will not be drawn. Drag ''SkidmarksManager'' from Prefabs folder, and "
        "drop on to your existing scene...");
}

void ZelvoWheelSkidmarks::FixedUpdate() {
  if (!skidmarks) return;
  // The record starts cleared and the grounded answer is not asked: a wheel in the air reads as
  // not slipping, which ends its strip.
  WheelHit hit;
  if (wheel_col) wheel_col->GetGroundHit(hit);
  // Without a body the bike counts as standing still, which ends the strip too.
  const Vector3 velocity = vehicleRigid ? vehicleRigid->velocity() : Vector3::zero();
  SkidStep(hit, velocity, time().deltaTime());
}

void ZelvoWheelSkidmarks::SkidStep(const WheelHit& hit, Vector3 velocity, float dt) {
  if (!skidmarks) return;
  wheelSlipAmountSideways = std::abs(hit.sidewaysSlip);
  wheelSlipAmountForward = std::abs(hit.forwardSlip);
  if (wheelSlipAmountForward > 0.5f || wheelSlipAmountSideways > startSlipValue) {
    // Ahead of the contact by two steps of travel, so the mark is not drawn behind the tyre.
    const Vector3 skidPoint = hit.point + velocity * 2.0f * dt;
    if (velocity.magnitude() > 1.0f) {
      lastSkidmark = skidmarks->AddSkidMark(skidPoint, hit.normal,
                                            wheelSlipAmountSideways * 0.5f + wheelSlipAmountForward / 2.5f,
                                            lastSkidmark);
      return;
    }
  }
  lastSkidmark = -1;
}

}  // namespace moto::presentation
