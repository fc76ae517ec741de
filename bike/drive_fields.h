#pragma once

#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/curve.h"
#include "platform/engine/fields.h"
#include "platform/engine/particles.h"

namespace moto::bike {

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
  /// Gear-shift sounds made so far, each idle (its object inactive) once its clip has played, so
  /// a later shift plays it again instead of making an object; `until` is the game time (s) at
  /// which a playing one goes idle.
  struct GearShiftSound {
    Ref<AudioSource> source;
    double until = 0;
  };
  std::vector<GearShiftSound> gearShiftSounds;
  ObjectTemplate WheelSlipPrefab;         ///< wheel smoke, may be absent
  std::vector<Ref<GameObject>> WheelParticles;
  std::vector<Ref<ParticleEmitter>> normalExhaustGas;
  std::vector<Ref<ParticleEmitter>> heavyExhaustGas;

  void DriveFields(FieldVisitor& f);
};

}  // namespace moto::bike
