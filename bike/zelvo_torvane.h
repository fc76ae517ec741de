#pragma once

#include <string>
#include <vector>

#include "frontend/touch_steering.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/curve.h"
#include "platform/engine/fields.h"
#include "platform/engine/particles.h"
#include "platform/engine/routine.h"
#include "platform/net/networked_behaviour.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "race/level_record.h"
#include "race/race_clock.h"

namespace moto::bike {

/// The race bike's controller and the data hub the rest of the game reads: input, drive, brakes,
/// gearbox, visible wheels and lean, sounds and smoke. Course progress, water probes and the
/// computer rider keep their places in the step and are filled in with the race rules.
///
/// Each physics step runs, in this order: Inputs, Engine, Braking, ShiftGears, SkidAudio (bikes
/// ridden on this phone), Smoke, water probes and safe point (levels with probes), course
/// progress, computer rider (while `ai` and the controls are free). Each frame: WheelAlign, Lean.
class ZelvoTorvane : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(ZelvoTorvane)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;

  // --- Data model, in declaration order ------------------------------------------------------
  Ref<race::gk> gk;                       ///< level set-up on "Plane", found at start
  Ref<frontend::kz1> kz;                  ///< touch controls on "Image", found at start
  Ref<Rigidbody> rigid;                   ///< the bike's own rigid body, found at start
  Ref<WheelCollider> FrontWheelCollider;
  Ref<WheelCollider> RearWheelCollider;   ///< the driven wheel
  Ref<Transform> fx;                      ///< marker pinned while the front wheel is grounded
  Ref<Transform> FrontWheelTransform;
  Ref<Transform> RearWheelTransform;
  Ref<Transform> Fender;                  ///< may be absent
  Ref<Transform> SteeringHandlebar;       ///< may be absent
  Ref<Transform> COM;                     ///< centre of mass in the bike's local space
  bool changingGear = false;              ///< a gear change is running
  bool ai = false;                        ///< the computer rider drives this bike
  bool isReversing = false;               ///< computer rider: heading against the waypoint's forward axis
  Ref<GameObject> mb;                     ///< current waypoint "l" + lb
  Ref<GameObject> mb1;                    ///< previous waypoint "l" + (lb - 1)
  float distance = 0;                     ///< metres to mb; read by the standings
  float distance1 = 0;                    ///< metres to mb1
  int _newDirection = 0;                  ///< computer rider's turn side, -1 or 1
  int lb = 1;                             ///< number of the next waypoint: the course progress
  Vector3 v;                              ///< last safe position, world
  Vector3 v1;                             ///< last safe orientation, world Euler degrees
  bool b = false;                         ///< the safe-point routine is running
  bool b1 = false;                        ///< water under the front probe
  bool b2 = false;                        ///< water under the right probe
  bool b3 = false;                        ///< water under the left probe
  float t = 0;                            ///< copy of the race clock's remaining seconds
  float djs = 0;                          ///< carries no behaviour
  float d = 0;                            ///< computer rider's left steering ramp, 0 down to -1
  float d1 = 0;                           ///< computer rider's right steering ramp, 0 up to 1
  float d2 = 0;                           ///< last side test of mb, -1..1
  float d3 = 0;                           ///< last side test of mb1, -1..1
  float _targetAngleAbsolute = 0;         ///< degrees between the heading and the way to mb
  float gearShiftRate = 10;               ///< factor from summed wheel rpm to engine rpm
  std::vector<float> gearSpeed;           ///< gear speed table, km/h per gear index
  int currentGear = 0;                    ///< 0-based
  int totalGears = 6;
  Ref<GameObject> chassis;                ///< the visible body that leans
  float chassisVerticalLean = 4;          ///< degrees of pitch lean per rad/s of pitch rate
  float chassisHorizontalLean = 4;        ///< degrees of roll lean per rad/s of yaw rate
  float horizontalLean = 0;               ///< current roll lean, degrees
  float verticalLean = 0;                 ///< current pitch lean, degrees
  std::vector<AnimationCurve> engineTorqueCurve;  ///< torque factor per gear, sampled at Speed (km/h)
  float EngineTorque = 1500;              ///< peak drive torque, N m
  float MaxEngineRPM = 6000;
  float MinEngineRPM = 1000;              ///< idle
  float SteerAngle = 40;                  ///< current steering limit, degrees
  float Speed = 0;                        ///< km/h
  float highSpeedSteerAngle = 5;          ///< steering limit at and above highSpeedSteerAngleAtSpeed, degrees
  float highSpeedSteerAngleAtSpeed = 80;  ///< km/h
  float maxSpeed = 180;                   ///< km/h above which nothing drives
  float Brake = 2500;                     ///< brake torque scale, N m
  float EngineRPM = 0;
  float motorInput = 0;                   ///< throttle/brake, -1..1
  float defsteerAngle = 0;                ///< steering limit at standstill, degrees
  float RotationValue1 = 0;               ///< spin angle of the visible front wheel, degrees
  float RotationValue2 = 0;               ///< spin angle of the visible rear wheel, degrees
  bool brakingNow = false;                ///< the rider brakes in this step
  float steerInput = 0;                   ///< -1 (left) to 1 (right)
  bool crashed = false;                   ///< forces rider input to zero; only a template sets it
  bool reversing = false;                 ///< negative throttle while already moving backwards
  Ref<AudioSource> engineStartAudio;
  AudioClipRef engineStartClip;
  Ref<AudioSource> engineAudio;
  AudioClipRef engineClip;
  Ref<AudioSource> skidAudio;
  AudioClipRef skidClip;
  Ref<AudioSource> crashAudio;
  std::vector<AudioClipRef> crashClips;
  Ref<AudioSource> gearShiftingSound;
  std::vector<AudioClipRef> gearShiftingClips;
  ObjectTemplate WheelSlipPrefab;         ///< wheel smoke, may be absent
  std::vector<Ref<GameObject>> WheelParticles;
  std::vector<Ref<ParticleEmitter>> normalExhaustGas;
  std::vector<Ref<ParticleEmitter>> heavyExhaustGas;

  /// The highest gear index.
  int _totalGears() const { return totalGears - 1; }

  // Steps of the physics-step sequence.
  void Inputs();
  void Engine();
  void Braking();
  void ShiftGears();
  Routine ChangingGear(int gear);
  // Steps of the frame.
  void WheelAlign();
  void Lean();
  // Sounds and smoke.
  void SoundsInitialize();
  Ref<AudioSource> CreateAudioSource(const std::string& audioName, float minDistance, float volume,
                                     const AudioClipRef& audioClip, bool loop, bool playNow, bool destroyAfterFinished);
  void SmokeInit();
  void Smoke();
  void SkidAudio();
  /// The safe-point routine: after 3 s, keeps the pose as the last safe one unless a probe sees
  /// water (computer_rider.cpp).
  Routine js();

  /// Metres above the bike from which the water probes look down, and how far out they sit.
  static constexpr float kProbeHeight = 5.0f;
  static constexpr float kProbeReach = 10.0f;
  static constexpr float kProbeLength = 100.0f;
  /// Seconds between refreshes of the safe pose.
  static constexpr float kSafePointSeconds = 3.0f;

 private:
  // Steps of the race rules (computer_rider.cpp), in their places in the sequence.
  void WaterProbesAndSafePoint();
  /// False when the scene has no waypoint "l" + lb: the rest of the step is skipped.
  bool CourseProgress();
  void ComputerRider();

  // What the course steps looked up last, so a step repeats a name lookup only when the number
  // it looks for changed or the object went away.
  int mbNumber_ = 0;
  int mb1Number_ = 0;
  Ref<race::sj> clock_;
};

}  // namespace moto::bike
