#include "bike/zelvo_torvane.h"

#include "bike/bike_steps.h"
#include "bike/rider_input.h"
#include "platform/engine/world.h"
#include "platform/net/network_view.h"
#include "records/scene_names.h"

namespace moto::bike {

void ZelvoTorvane::Fields(FieldVisitor& f) {
  f("gk", gk);
  f("kz", kz);
  f("rigid", rigid);
  f("FrontWheelCollider", FrontWheelCollider);
  f("RearWheelCollider", RearWheelCollider);
  f("fx", fx);
  BodyFields(f);
  f("ai", ai);
  f("isReversing", isReversing);
  f("mb", mb);
  f("mb1", mb1);
  f("distance", distance);
  f("distance1", distance1);
  f("_newDirection", _newDirection);
  f("lb", lb);
  f("v", v);
  f("v1", v1);
  f("b", b);
  f("b1", b1);
  f("b2", b2);
  f("b3", b3);
  f("t", t);
  f("djs", djs);
  f("d", d);
  f("d1", d1);
  f("d2", d2);
  f("d3", d3);
  f("_targetAngleAbsolute", _targetAngleAbsolute);
  DriveFields(f);
}

void ZelvoTorvane::Start() {
  if (GameObject* image = world().Find(scene_names::kStickObject)) kz.reset(image->GetComponent<records::StickInput>());
  if (GameObject* plane = world().Find(scene_names::kLevelObject)) gk.reset(plane->GetComponent<records::LevelRecord>());
  steps::StartUp(*this);
}

void ZelvoTorvane::FixedUpdate() {
  // Without "Image" or "Plane", or with a template missing its body, wheels or torque curves,
  // the bike is misconfigured: it sits the step out.
  if (!kz || !gk || !steps::CanStep(*this)) return;
  Inputs();
  Engine();
  Braking();
  ShiftGears();
  if (kz->takesLocalInput() || isMine()) SkidAudio();
  Smoke();
  if (gk->waterProbesOn()) WaterProbesAndSafePoint();
  // Without a next waypoint the computer rider has nothing to steer toward this step.
  if (CourseProgress() && ai && !kz->inputLocked()) ComputerRider();
}

void ZelvoTorvane::Inputs() {
  // A copy ridden on another phone keeps what the state stream wrote.
  if (!kz->takesLocalInput() && !isMine()) return;
  steps::TakeInputs(*this, [&] {
    const RiderAxes axes{input().GetAxis("Vertical"), input().GetAxis("Horizontal")};
    return RaceBikeInputs({motorInput, steerInput}, *kz, gk->levelNumber(), ai, changingGear, axes);
  });
}

void ZelvoTorvane::Engine() { steps::Engine(*this, 0.0f, 0.25f); }

void ZelvoTorvane::WheelAlign() {
  if (steps::WheelAlign(*this) && fx) fx->localPosition = steps::kFxGroundedPosition;
}

void ZelvoTorvane::Smoke() {
  // The race bike switches no effect: its wheel smoke emits as its template says and the exhaust
  // emitters are left as they are.
}

// Water probes and the safe point, waypoint progress and the computer rider are in
// computer_rider.cpp.

}  // namespace moto::bike
