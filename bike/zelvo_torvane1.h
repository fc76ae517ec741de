#pragma once

#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/curve.h"
#include "platform/engine/fields.h"
#include "platform/engine/particles.h"
#include "platform/engine/routine.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto::bike {

/// A bike ridden from the keyboard axes alone: the race bike's drive, gearbox, wheels, lean and
/// sounds without touch controls, network ownership, course progress or computer rider. It also
/// switches two smoke effects by wheel slip and speed.
///
/// Each physics step: Inputs, Engine, Braking, ShiftGears, SkidAudio, Smoke. Each frame:
/// WheelAlign, Lean.
class ZelvoTorvane1 : public Component {
 public:
  MOTO_COMPONENT(ZelvoTorvane1)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;

  // --- Data model, in declaration order ------------------------------------------------------
  Ref<Rigidbody> rigid;                   ///< the bike's own rigid body, found at start
  Ref<WheelCollider> FrontWheelCollider;
  Ref<WheelCollider> RearWheelCollider;   ///< the driven wheel
  Ref<Transform> FrontWheelTransform;
  Ref<Transform> RearWheelTransform;
  Ref<Transform> Fender;                  ///< may be absent
  Ref<Transform> SteeringHandlebar;       ///< may be absent
  Ref<Transform> COM;                     ///< centre of mass in the bike's local space
  bool changingGear = false;              ///< a gear change is running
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
  Ref<ParticleSystem> yw;                 ///< first smoke effect switched by Smoke
  Ref<ParticleSystem> yw1;                ///< second smoke effect, always switched with yw

  /// The highest gear index.
  int _totalGears() const { return totalGears - 1; }

  /// The engine never falls quieter than this, so the bike is heard standing.
  static constexpr float kEngineVolumeFloor = 0.35f;
  static constexpr float kEngineVolumeCeiling = 0.85f;
  /// Below this speed (km/h) the exhaust smokes.
  static constexpr float kExhaustSmokeSpeed = 20.0f;

  void Inputs();
  void Engine();
  void Braking();
  void ShiftGears();
  Routine ChangingGear(int gear);
  void WheelAlign();
  void Lean();
  void SoundsInitialize();
  Ref<AudioSource> CreateAudioSource(const std::string& audioName, float minDistance, float volume,
                                     const AudioClipRef& audioClip, bool loop, bool playNow, bool destroyAfterFinished);
  void SmokeInit();
  void Smoke();
  void SkidAudio();

 private:
  void SwitchSmoke(bool on);
};

}  // namespace moto::bike
