#pragma once

#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/curve.h"
#include "platform/engine/fields.h"
#include "platform/engine/particles.h"

namespace moto::bike {

/// The visible parts that the wheel and lean steps place, the centre of mass and the gear-change
/// flag: the run of fields both bikes declare after their wheel colliders, in this order. Each bike
/// visits them with BodyFields in that place.
struct ZelvoBodyFields {
  Ref<Transform> FrontWheelTransform;     ///< the visible front wheel, placed under its collider each frame
  Ref<Transform> RearWheelTransform;      ///< the visible rear wheel, likewise
  Ref<Transform> Fender;                  ///< may be absent
  Ref<Transform> SteeringHandlebar;       ///< may be absent
  Ref<Transform> COM;                     ///< centre of mass in the bike's local space
  bool changingGear = false;              ///< a gear change is running

  void BodyFields(FieldVisitor& f);
};

/// The drive train, lean and sound fields that the race bike and the keyboard-only bike share,
/// from the gearbox's factor to the exhaust emitters, in their declaration order. Each bike
/// declares its own fields before these and visits them with DriveFields.
struct ZelvoDriveFields {
  /// Most gears a bike may declare; the tables per gear are read up to totalGears.
  static constexpr int kMaxGears = 10;
  float gearShiftRate = 10;               ///< factor from summed wheel rpm to engine rpm
  std::vector<float> gearSpeed;           ///< gear speed table, km/h per gear index
  int currentGear = 0;                    ///< 0-based, below totalGears
  int totalGears = 6;                     ///< 1 to kMaxGears
  Ref<GameObject> chassis;                ///< the visible body that leans
  float chassisVerticalLean = 4;          ///< degrees of pitch lean per rad/s of pitch rate
  float chassisHorizontalLean = 4;        ///< degrees of roll lean per rad/s of yaw rate
  float horizontalLean = 0;               ///< current roll lean, degrees
  float verticalLean = 0;                 ///< current pitch lean, degrees
  std::vector<AnimationCurve> engineTorqueCurve;  ///< torque factor per gear, sampled at Speed (km/h)
  float EngineTorque = 1500;              ///< peak drive torque, N m
  /// Top engine speed, rpm: EngineRPM is capped here, and the gearbox shifts up just below it.
  float MaxEngineRPM = 6000;
  float MinEngineRPM = 1000;              ///< idle
  float SteerAngle = 40;                  ///< current steering limit, degrees
  float Speed = 0;                        ///< km/h
  float highSpeedSteerAngle = 5;          ///< steering limit at and above highSpeedSteerAngleAtSpeed, degrees
  float highSpeedSteerAngleAtSpeed = 80;  ///< km/h
  float maxSpeed = 180;                   ///< km/h above which nothing drives
  float Brake = 2500;                     ///< brake torque scale, N m
  float EngineRPM = 0;                    ///< engine speed from the wheels and the gear, MinEngineRPM..MaxEngineRPM
  float motorInput = 0;                   ///< throttle/brake, -1..1
  float defsteerAngle = 0;                ///< steering limit at standstill, degrees
  float RotationValue1 = 0;               ///< spin angle of the visible front wheel, degrees
  float RotationValue2 = 0;               ///< spin angle of the visible rear wheel, degrees
  bool brakingNow = false;                ///< the rider brakes in this step
  float steerInput = 0;                   ///< -1 (left) to 1 (right)
  bool crashed = false;                   ///< forces rider input to zero; only a template sets it
  bool reversing = false;                 ///< negative throttle while already moving backwards
  Ref<AudioSource> engineStartAudio;      ///< plays engineStartClip once at start, fading out
  AudioClipRef engineStartClip;           ///< the starter sound
  Ref<AudioSource> engineAudio;           ///< loops engineClip; volume follows the throttle, pitch EngineRPM
  AudioClipRef engineClip;                ///< the running engine, looped
  Ref<AudioSource> skidAudio;             ///< loops skidClip; its volume follows the tyres' slip
  AudioClipRef skidClip;                  ///< the tyre skid, looped
  Ref<AudioSource> crashAudio;            ///< the crash sound of the latest hard impact
  std::vector<AudioClipRef> crashClips;   ///< one picked at random for each hard impact
  Ref<AudioSource> gearShiftingSound;     ///< the gear-shift sound of the latest change
  std::vector<AudioClipRef> gearShiftingClips;  ///< one picked at random for each gear change
  /// A one-shot sound object of the bike, idle (its object inactive) once its clip has played, so
  /// that a later shift or impact plays it again instead of making and destroying an object;
  /// `until` is the game time (s) at which a playing one goes idle.
  struct OneShotSound {
    Ref<AudioSource> source;
    double until = 0;
  };
  /// Gear-shift sounds, made at start-up for the most changes one step can start.
  std::vector<OneShotSound> gearShiftSounds;
  /// Crash sounds, made at start-up for a few overlapping impacts; more are made when needed.
  std::vector<OneShotSound> crashSounds;
  ObjectTemplate WheelSlipPrefab;         ///< wheel smoke, may be absent
  /// The two wheel smoke objects made from WheelSlipPrefab, front then rear.
  std::vector<Ref<GameObject>> WheelParticles;
  /// Exhaust emitters; on the keyboard bike their presence lets speed switch the smoke.
  std::vector<Ref<ParticleEmitter>> normalExhaustGas;
  /// Heavy exhaust emitters; carried for the template, switched by no step.
  std::vector<Ref<ParticleEmitter>> heavyExhaustGas;

  void DriveFields(FieldVisitor& f);
};

}  // namespace moto::bike
