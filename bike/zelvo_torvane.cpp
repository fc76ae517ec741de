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
  f("FrontWheelTransform", FrontWheelTransform);
  f("RearWheelTransform", RearWheelTransform);
  f("Fender", Fender);
  f("SteeringHandlebar", SteeringHandlebar);
  f("COM", COM);
  f("changingGear", changingGear);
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

void ZelvoTorvane::Update() {
  WheelAlign();
  Lean();
  steps::IdleFinishedGearShiftSounds(*this);
}

void ZelvoTorvane::OnCollisionEnter(const Collision& collision) { steps::CrashSound(*this, collision); }

void ZelvoTorvane::Inputs() {
  // A copy ridden on another phone keeps what the state stream wrote.
  if (!kz->takesLocalInput() && !isMine()) return;
  steps::MeasureSpeedAndResetRoll(*this);
  if (crashed) {
    motorInput = 0;
    steerInput = 0;
  } else {
    const RiderAxes axes{input().GetAxis("Vertical"), input().GetAxis("Horizontal")};
    const RiderInputs in = RaceBikeInputs({motorInput, steerInput}, *kz, gk->levelNumber(), ai, changingGear, axes);
    motorInput = in.motorInput;
    steerInput = in.steerInput;
  }
  steps::UpdateReversing(*this);
}

void ZelvoTorvane::Engine() { steps::Engine(*this, 0.0f, 0.25f); }
void ZelvoTorvane::Braking() { steps::Braking(*this); }
void ZelvoTorvane::ShiftGears() { steps::ShiftGears(*this); }
Routine ZelvoTorvane::ChangingGear(int gear) { return steps::ChangingGear(*this, gear); }

void ZelvoTorvane::WheelAlign() {
  if (steps::WheelAlign(*this) && fx) fx->localPosition = steps::kFxGroundedPosition;
}

void ZelvoTorvane::Lean() { steps::Lean(*this); }

void ZelvoTorvane::SoundsInitialize() { steps::SoundsInitialize(*this); }

Ref<AudioSource> ZelvoTorvane::CreateAudioSource(const std::string& audioName, float minDistance, float volume,
                                                 const AudioClipRef& audioClip, bool loop, bool playNow,
                                                 bool destroyAfterFinished) {
  return steps::CreateAudioSource(*this, audioName, minDistance, volume, audioClip, loop, playNow, destroyAfterFinished);
}

void ZelvoTorvane::SmokeInit() { steps::SmokeInit(*this); }

void ZelvoTorvane::Smoke() {
  // The race bike switches no effect: its wheel smoke emits as its template says and the exhaust
  // emitters are left as they are.
}

void ZelvoTorvane::SkidAudio() { steps::SkidAudio(*this); }

// Water probes and the safe point, waypoint progress and the computer rider are in
// computer_rider.cpp.

}  // namespace moto::bike
