#pragma once

// The steps that the race bike (ZelvoTorvane) and the keyboard bike (ZelvoTorvane1) share, written
// once over the fields both declare. Each takes the bike and does one named step of its physics
// step or frame; the classes call them in their own sequences (the members alike in both are
// RiddenBike's, ridden_bike.h).

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "bike/bike_sounds.h"
#include "bike/drive_fields.h"
#include "bike/drive_rules.h"
#include "bike/gearbox.h"
#include "bike/lean.h"
#include "bike/rider_input.h"
#include "platform/engine/audio.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto::bike::steps {

/// Rotation about the bike's forward axis is frozen, so the body never falls over; all visible
/// lean is drawn on the chassis.
inline constexpr float kMaxAngularSpeed = 2.0f;  // rad/s
/// Where the `fx` marker sits while the front wheel is on the ground, bike-local metres.
inline constexpr Vector3 kFxGroundedPosition{0.014f, 0.538f, -0.02f};
/// Minimum distance of every bike sound, metres.
inline constexpr float kSoundMinDistance = 5.0f;
/// Crash sound objects a bike makes at start-up: enough for the impacts that overlap in a race
/// (a clip lasts about a second); a pile-up makes more.
inline constexpr std::size_t kCrashSoundsAtStart = 4;

using OneShotSound = ZelvoDriveFields::OneShotSound;

/// What the bike needs to run a step: a body and both wheels. A template without them is a
/// configuration error; the bike then sits the step out instead of crashing the phone.
template <class Bike>
bool CanStep(const Bike& b) {
  return b.rigid && b.FrontWheelCollider && b.RearWheelCollider &&
         b.engineTorqueCurve.size() > static_cast<std::size_t>(std::max(b.currentGear, 0));
}

template <class Bike>
void ApplyCentreOfMass(Bike& b) {
  if (b.rigid && b.COM) b.rigid->centerOfMass = math::Scale(b.COM->localPosition, b.transform().localScale);
}

/// Start-up after the scene lookups: sounds, smoke, body constraints, centre of mass, steering.
template <class Bike>
void StartUp(Bike& b) {
  b.SoundsInitialize();
  // A downshift may start a change for every table speed in one step: their routine frames are
  // made now, so that the World's pool holds them when a race needs them all at once.
  b.world().routines().pool().Reserve(b.gearSpeed.size(), [&b] { return b.ChangingGear(0); });
  if (b.WheelSlipPrefab) b.SmokeInit();
  b.rigid.reset(b.gameObject().template GetComponent<Rigidbody>());
  if (b.rigid) {
    b.rigid->constraints = RigidbodyConstraints::FreezeRotationZ;
    ApplyCentreOfMass(b);
    b.rigid->maxAngularVelocity = kMaxAngularSpeed;
  }
  b.defsteerAngle = b.SteerAngle;
}

template <class Bike>
void MeasureSpeedAndResetRoll(Bike& b) {
  b.Speed = b.rigid->velocity().magnitude() * 3.6f;
  const Vector3 e = b.transform().eulerAngles();
  // With no roll there is nothing to reset; writing the pose back through the Euler angles would
  // only round it and teleport the body in the physics world on every step.
  if (e.z != 0) b.rigid->SetRotation(Quaternion::Euler(e.x, e.y, 0));
}

template <class Bike>
void UpdateReversing(Bike& b) {
  b.reversing = IsReversing(b.motorInput, b.transform().InverseTransformDirection(b.rigid->velocity()).z);
}

/// The start of a bike's Inputs step: its speed and roll, the rider's throttle and steering (none
/// while crashed, else what `read` gives), then whether the bike now rolls back.
template <class Bike, class Read>
void TakeInputs(Bike& b, Read read) {
  MeasureSpeedAndResetRoll(b);
  if (b.crashed) {
    b.motorInput = 0;
    b.steerInput = 0;
  } else {
    const RiderInputs in = read();
    b.motorInput = in.motorInput;
    b.steerInput = in.steerInput;
  }
  UpdateReversing(b);
}

/// Steering limit and angle, engine speed, engine sound, drive torque. The engine sound's volume
/// moves toward the throttle limited to `volumeLow`..`volumeHigh`.
template <class Bike>
void Engine(Bike& b, float volumeLow, float volumeHigh) {
  WheelCollider& front = *b.FrontWheelCollider;
  WheelCollider& rear = *b.RearWheelCollider;
  const float dt = b.time().deltaTime();

  b.SteerAngle = SteerLimit(b.defsteerAngle, b.highSpeedSteerAngle, b.highSpeedSteerAngleAtSpeed, b.Speed);
  front.steerAngle = b.SteerAngle * b.steerInput;

  b.EngineRPM = EngineRpm(front.rpm(), rear.rpm(), b.gearShiftRate, b.MinEngineRPM, b.MaxEngineRPM, b.currentGear);

  if (AudioSource* engine = b.engineAudio.get()) {
    engine->SetVolume(math::Lerp(engine->volume(), math::Clamp(b.motorInput, volumeLow, volumeHigh), dt * 5));
    engine->pitch = math::Lerp(engine->pitch, EnginePitchTarget(b.EngineRPM, b.MinEngineRPM, b.MaxEngineRPM), dt * 5);
  }
  if (AudioSource* start = b.engineStartAudio.get()) start->SetVolume(start->volume() - dt / 5);

  DriveInputs in;
  in.currentTorque = rear.motorTorque;
  in.speedKmh = b.Speed;
  in.maxSpeed = b.maxSpeed;
  in.reversing = b.reversing;
  in.changingGear = b.changingGear;
  in.engineTorque = b.EngineTorque;
  in.motorInput = b.motorInput;
  in.gearCurve = &b.engineTorqueCurve[static_cast<std::size_t>(b.currentGear)];
  rear.motorTorque = DriveTorque(in);
}

template <class Bike>
void Braking(Bike& b) {
  const BrakeTorques t = bike::Braking(b.motorInput, b.reversing, b.Brake);
  b.brakingNow = t.brakingNow;
  b.FrontWheelCollider->brakeTorque = t.front;
  b.RearWheelCollider->brakeTorque = t.rear;
}

template <class Bike>
void ShiftGears(Bike& b) {
  GearboxInputs in;
  in.currentGear = b.currentGear;
  in.totalGears = b.totalGears;
  in.changingGear = b.changingGear;
  in.engineRpm = b.EngineRPM;
  in.minEngineRpm = b.MinEngineRPM;
  in.maxEngineRpm = b.MaxEngineRPM;
  in.rearWheelRpm = b.RearWheelCollider->rpm();
  in.speedKmh = b.Speed;
  in.gearSpeed = &b.gearSpeed;
  PlanGearChanges(in, [&](int gear) { b.StartCoroutine(b.ChangingGear(gear)); });
}

template <class Bike>
const AudioClipRef& PickClip(Bike& b, const std::vector<AudioClipRef>& clips) {
  return clips[static_cast<std::size_t>(b.random().Range(0, static_cast<int>(clips.size())))];
}

/// Plays `clip` on an idle sound object of `pool`, or on a new one when every one of them still
/// plays. One-shot sounds come every few seconds all race long; making and destroying an object
/// for each was most of what a race allocated.
template <class Bike>
Ref<AudioSource> PlayOneShot(Bike& b, std::vector<OneShotSound>& pool, const char* name, float volume,
                             const AudioClipRef& clip) {
  const double until = b.time().time() + (clip ? clip->length() : 0.0f);
  for (auto& sound : pool) {
    AudioSource* source = sound.source.get();
    if (!source || source->gameObject().activeSelf()) continue;
    source->gameObject().SetActive(true);
    source->SetVolume(volume);
    source->clip = clip;
    source->Play();
    sound.until = until;
    return sound.source;
  }
  Ref<AudioSource> made = b.CreateAudioSource(name, kSoundMinDistance, volume, clip, false, true, false);
  pool.push_back({made, until});
  return made;
}

/// Makes `count` idle sound objects in `pool`, so that the first plays take them.
template <class Bike>
void MakeIdleOneShots(Bike& b, std::vector<OneShotSound>& pool, const char* name, float volume, std::size_t count) {
  pool.reserve(pool.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    Ref<AudioSource> made = b.CreateAudioSource(name, kSoundMinDistance, volume, nullptr, false, false, false);
    made->gameObject().SetActive(false);
    pool.push_back({made, 0});
  }
}

/// Sounds of `pool` whose clip has played go idle.
template <class Bike>
void IdleFinishedOneShots(Bike& b, std::vector<OneShotSound>& pool) {
  const double now = b.time().time();
  for (auto& sound : pool)
    if (AudioSource* source = sound.source.get(); source && source->gameObject().activeSelf() && now >= sound.until)
      source->gameObject().SetActive(false);
}

template <class Bike>
void IdleFinishedSounds(Bike& b) {
  IdleFinishedOneShots(b, b.gearShiftSounds);
  IdleFinishedOneShots(b, b.crashSounds);
}

/// The change's first stage runs at once; the new gear holds after the wait, so the old gear
/// still divides the engine speed and picks the torque curve meanwhile.
template <class Bike>
Routine ChangingGear(Bike& b, int gear) {
  b.changingGear = true;
  if (!b.gearShiftingClips.empty())
    b.gearShiftingSound = PlayOneShot(b, b.gearShiftSounds, "gearShiftingAudio", 0.3f, PickClip(b, b.gearShiftingClips));
  co_await Seconds(kGearChangeSeconds);
  b.changingGear = false;
  b.currentGear = gear;
}

template <class Bike>
Ref<AudioSource> CreateAudioSource(Bike& b, const std::string& audioName, float minDistance, float volume,
                                   const AudioClipRef& audioClip, bool loop, bool playNow, bool destroyAfterFinished) {
  // A child with an identity local pose sits exactly on the bike.
  GameObject& object = b.world().CreateObject(audioName, &b.transform());
  auto& source = object.template AddComponent<AudioSource>();
  source.playOnAwake = false;
  source.minDistance = minDistance;
  source.SetVolume(volume);
  source.clip = audioClip;
  source.loop = loop;
  source.spatialBlend = 1;
  if (playNow) source.Play();
  if (destroyAfterFinished) b.world().Destroy(&object, audioClip ? audioClip->length() : 0.0f);
  return Ref<AudioSource>(&source);
}

template <class Bike>
void SoundsInitialize(Bike& b) {
  b.engineAudio = b.CreateAudioSource("engineSound", kSoundMinDistance, 0, b.engineClip, true, true, false);
  b.skidAudio = b.CreateAudioSource("skidSound", kSoundMinDistance, 0, b.skidClip, true, true, false);
  b.engineStartAudio =
      b.CreateAudioSource("engineStartSound", kSoundMinDistance, 0.7f, b.engineStartClip, false, true, true);
  // A downshift may start a change for every table speed at once, each with its sound; clips end
  // long before the next change may start, so that many is all a bike ever plays together.
  if (!b.gearShiftingClips.empty()) MakeIdleOneShots(b, b.gearShiftSounds, "gearShiftingAudio", 0.3f, b.gearSpeed.size());
  if (!b.crashClips.empty()) MakeIdleOneShots(b, b.crashSounds, "crashSound", 1, kCrashSoundsAtStart);
}

template <class Bike>
void SmokeInit(Bike& b) {
  Transform& self = b.transform();
  for (int i = 0; i < 2; ++i)
    b.WheelParticles.emplace_back(&b.world().Instantiate(b.WheelSlipPrefab, self.position(), self.rotation()));
  WheelCollider* wheels[2] = {b.FrontWheelCollider.get(), b.RearWheelCollider.get()};
  for (int i = 0; i < 2; ++i) {
    GameObject* smoke = b.WheelParticles[static_cast<std::size_t>(i)].get();
    if (!smoke || !wheels[i]) continue;
    smoke->transform().SetPosition(wheels[i]->transform().position());
    smoke->transform().SetParent(&wheels[i]->transform(), true);
  }
}

inline WheelSlip SlipOf(const WheelCollider& wheel) {
  WheelHit hit;
  if (!wheel.GetGroundHit(hit)) return {};
  return {hit.forwardSlip, hit.sidewaysSlip};
}

template <class Bike>
void SkidAudio(Bike& b) {
  AudioSource* skid = b.skidAudio.get();
  if (!skid) return;
  skid->SetVolume(SkidVolume(skid->volume(), SlipOf(*b.FrontWheelCollider), SlipOf(*b.RearWheelCollider),
                             b.rigid->velocity().magnitude(), b.time().deltaTime()));
}

template <class Bike>
void CrashSound(Bike& b, const Collision& collision) {
  if (!IsCrashImpact(collision.contacts.size(), collision.relativeVelocity.magnitude(), b.crashClips.size())) return;
  const Collider* ours = collision.contacts.front().thisCollider;
  const Transform* parent = b.transform().parent();
  if (ours && parent && &ours->gameObject() == &parent->gameObject()) return;
  b.crashAudio = PlayOneShot(b, b.crashSounds, "crashSound", 1, PickClip(b, b.crashClips));
}

/// Places one visible wheel under its collider and spins it. Returns whether it stands on
/// something other than a bike (so the caller may pin what follows the front wheel).
template <class Bike>
bool AlignWheel(Bike& b, WheelCollider& c, Transform& w, float& spin, float scale) {
  spin += c.rpm() * 6 * b.time().deltaTime();  // the state stream carries it to other phones
  if (!b.world().presented()) return false;
  Transform& ct = c.transform();
  const Vector3 up = ct.up();
  const Vector3 centre = ct.TransformPoint(c.center);
  bool grounded = false;
  PhysicsWorld* physics = PhysicsWorld::Find(b.world());
  const std::optional<RaycastHit> hit =
      physics ? physics->Raycast(centre, -up, (c.suspensionDistance + c.radius) * scale, kDefaultRaycastLayers)
              : std::nullopt;
  if (hit) {
    // A ray that first meets another part of a bike leaves the wheel where it was.
    if (hit->gameObject().layer != Layers::kBike) {
      w.SetPosition(hit->point + up * c.radius * scale);
      grounded = true;
      if (&c == b.FrontWheelCollider.get() && b.Fender)
        b.Fender->SetPosition(hit->point + up * (c.radius + c.suspensionDistance) * scale);
    }
  } else {
    w.SetPosition(centre - up * c.suspensionDistance * scale);
  }
  const Quaternion q = ct.rotation();
  w.SetRotation(q * Quaternion::Euler(spin, c.steerAngle, q.z));
  return grounded;
}

/// Visible wheels, fender and handlebar; `pinFx` pins the front marker when the wheel is grounded.
template <class Bike>
bool WheelAlign(Bike& b) {
  if (!b.FrontWheelCollider || !b.RearWheelCollider || !b.FrontWheelTransform || !b.RearWheelTransform) return false;
  const float s = b.transform().localScale.y;
  const bool frontGrounded = AlignWheel(b, *b.FrontWheelCollider, *b.FrontWheelTransform, b.RotationValue1, s);
  AlignWheel(b, *b.RearWheelCollider, *b.RearWheelTransform, b.RotationValue2, s);
  if (!b.world().presented()) return frontGrounded;
  const Quaternion q = b.FrontWheelCollider->transform().rotation();
  const Quaternion steer = q * Quaternion::Euler(0, b.FrontWheelCollider->steerAngle, q.z);
  if (b.SteeringHandlebar) b.SteeringHandlebar->SetRotation(steer);
  if (b.Fender) b.Fender->SetRotation(steer);
  return frontGrounded;
}

template <class Bike>
void Lean(Bike& b) {
  if (!b.rigid) return;
  const float dt = b.time().deltaTime();
  Transform& self = b.transform();
  const Vector3 angular = b.rigid->angularVelocity();
  const Vector3 localAngular = self.InverseTransformDirection(angular);
  b.verticalLean = VerticalLean(b.verticalLean, localAngular.x, b.chassisVerticalLean, dt);
  const Vector3 localVelocity = self.InverseTransformDirection(b.rigid->velocity());
  b.horizontalLean = HorizontalLean(b.horizontalLean, localAngular.y, localVelocity.z, b.chassisHorizontalLean, dt);
  if (b.chassis) {
    Transform& c = b.chassis->transform();
    c.localRotation = Quaternion::Euler(b.verticalLean, c.localRotation.y + angular.z, b.horizontalLean);
  }
  ApplyCentreOfMass(b);
}

}  // namespace moto::bike::steps
