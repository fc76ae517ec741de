/*
 * Holds the component side of a wheel: registering with the physics world, reading and writing its
 * settings, and answering queries. Enabling adds the wheel to the PhysicsWorld found for its
 * world, and the solver then fills state_ in each step. GetGroundHit and GetWorldPose only read
 * that record, so between steps they report the latest step's result. The friction curve's
 * Evaluate also feeds the solver, as the grip limit of a sliding tyre.
 */
#include "platform/physics/wheel_collider.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace moto {

namespace {

// Reads the numeric keys of a small JSON object into floats; absent keys keep their values.
template <std::size_t N>
void LoadNumbers(const nlohmann::json& j, LoadContext& ctx, const char* what, const char* const (&names)[N],
                 float* const (&targets)[N]) {
  if (!j.is_object()) ctx.Fail(std::string("expected an object for the ") + what);
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (std::size_t i = 0; i < N; ++i) {
      if (it.key() != names[i]) continue;
      if (!it.value().is_number()) ctx.Fail(std::string("\"") + names[i] + "\" must be a number");
      *targets[i] = it.value().get<float>();
      known = true;
    }
    // Reporting unknown keys exposes a misspelled setting, which would otherwise just leave its
    // target unchanged.
    if (!known) ctx.Fail("unknown key \"" + it.key() + "\" in the " + what);
  }
}

}  // namespace

float WheelFrictionCurve::Evaluate(float slip) const {
  slip = std::fabs(slip);
  float value;
  // With the default forward curve, slip 0.2 gives 0.5, 0.6 gives 0.75 and 1.0 gives 0.5. An
  // extremumSlip of 0 skips the division and starts at the peak.
  if (slip <= extremumSlip) value = extremumSlip > 0 ? extremumValue * slip / extremumSlip : extremumValue;
  else if (slip >= asymptoteSlip || asymptoteSlip <= extremumSlip) value = asymptoteValue;
  else value = extremumValue + (asymptoteValue - extremumValue) * (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
  return value * stiffness;
}

WheelCollider::~WheelCollider() {
  if (registered_)
    if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

void WheelCollider::Fields(FieldVisitor& v) {
  v("center", center);
  v("radius", radius);
  v.Check("radius", [this] { return NotAboveZero(radius); });
  v("suspensionDistance", suspensionDistance);
  v.Check("suspensionDistance", [this] { return BelowZero(suspensionDistance); });
  v("suspensionSpring", suspensionSpring);
  v("mass", mass);
  v("wheelDampingRate", wheelDampingRate);
  v("forceAppPointDistance", forceAppPointDistance);
  v("forwardFriction", forwardFriction);
  v("sidewaysFriction", sidewaysFriction);
  v("motorTorque", motorTorque);
  v("brakeTorque", brakeTorque);
  v("steerAngle", steerAngle);
}

void WheelCollider::OnEnable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Add(*this);
}

void WheelCollider::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!state_.grounded) return false;
  hit = state_.hit;
  return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  const Transform& t = transform();
  const Quaternion q = t.rotation();
  const float s = std::fabs(t.lossyScale().y);
  // The solver's extension already includes the object's scale, so only the fallback is multiplied
  // by s: 0.3 m at scale 2 hangs 0.6 m.
  const float hang = state_.stepped ? state_.extension : suspensionDistance * s;
  position = t.TransformPoint(center) - (q * Vector3::up()) * hang;
  // Read right to left: spin about the axle, then steer about up, then the object's rotation.
  // Swapping the first two would make the steering axis turn with the spin.
  rotation = q * Quaternion::Euler(0, steerAngle, 0) * Quaternion::Euler(state_.spinAngle * kRad2Deg, 0, 0);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
  // Until a body is tied to the wheel, each call searches the parents afresh.
  if (body_) return body_.get();
  return gameObject().GetComponentInParent<Rigidbody>();
}

void FieldCodec<JointSpring>::Load(JointSpring& f, const nlohmann::json& j, LoadContext& ctx) {
  // Names and targets pair up by position. Unequal counts don't compile, but a swapped order would
  // silently load values into the wrong fields.
  LoadNumbers(j, ctx, "suspension spring", {"spring", "damper", "targetPosition"},
              {&f.spring, &f.damper, &f.targetPosition});
}

nlohmann::json FieldCodec<JointSpring>::Dump(const JointSpring& f) {
  return {{"spring", f.spring}, {"damper", f.damper}, {"targetPosition", f.targetPosition}};
}

void FieldCodec<WheelFrictionCurve>::Load(WheelFrictionCurve& f, const nlohmann::json& j, LoadContext& ctx) {
  LoadNumbers(j, ctx, "friction curve", {"extremumSlip", "extremumValue", "asymptoteSlip", "asymptoteValue", "stiffness"},
              {&f.extremumSlip, &f.extremumValue, &f.asymptoteSlip, &f.asymptoteValue, &f.stiffness});
}

nlohmann::json FieldCodec<WheelFrictionCurve>::Dump(const WheelFrictionCurve& f) {
  // These keys must match the names in Load, which reports any other key as unknown.
  return {{"extremumSlip", f.extremumSlip},     {"extremumValue", f.extremumValue}, {"asymptoteSlip", f.asymptoteSlip},
          {"asymptoteValue", f.asymptoteValue}, {"stiffness", f.stiffness}};
}

}  // namespace moto
