#pragma once

// The arithmetic of one drive step (steering limit, engine speed, drive torque, brakes, engine
// sound), as plain functions of numbers so each rule can be checked against worked values.

#include "platform/engine/curve.h"

namespace moto::bike {

/// Steering limit in degrees: falls linearly from `defsteerAngle` at standstill to
/// `highSpeedSteerAngle` at `highSpeedSteerAngleAtSpeed` km/h and stays there above it.
float SteerLimit(float defsteerAngle, float highSpeedSteerAngle, float highSpeedSteerAngleAtSpeed, float speedKmh);

/// Engine speed in rpm from the two wheel speeds. The rpm are summed before the absolute value,
/// so wheels turning opposite ways cancel.
float EngineRpm(float frontRpm, float rearRpm, float gearShiftRate, float minRpm, float maxRpm, int currentGear);

struct DriveInputs {
  float currentTorque = 0;  ///< the rear wheel's motor torque before this step
  float speedKmh = 0;
  float maxSpeed = 0;       ///< km/h
  bool reversing = false;
  bool changingGear = false;
  float engineTorque = 0;   ///< peak drive torque
  float motorInput = 0;     ///< -1..1 (a computer rider may pass 1 slightly)
  const AnimationCurve* gearCurve = nullptr;  ///< torque factor curve of the current gear
};
/// Forward speed (m/s) at or below which a bike counts as rolling back. A bike that stands still
/// has nothing that starts it rolling back: its brakes hold it at exactly 0, so with a limit of 0
/// a rider holding back at a standstill would wait for good instead of backing away.
inline constexpr float kStandstillForward = 0.01f;
/// The rider asks for negative throttle while the bike rolls back or stands still.
inline bool IsReversing(float motorInput, float forwardSpeed) {
  return motorInput < 0 && forwardSpeed < kStandstillForward;
}
/// Reverse drive is at most a fifth of the peak torque, and only below this speed (km/h).
inline constexpr float kReverseSpeedLimit = 10.0f;
/// The rear wheel's motor torque after this step. Above `maxSpeed` nothing drives; during a gear
/// change (not reversing) the wheel keeps its torque; reversing overrides both.
float DriveTorque(const DriveInputs& in);

struct BrakeTorques {
  float front = 0;
  float rear = 0;
  bool brakingNow = false;
};
/// Inputs of this magnitude or less count as none and give the light drag.
inline constexpr float kInputDeadZone = 0.05f;
/// Brake torques for the rider's input. The rear brakes five times harder than the front; once
/// the bike reverses the brakes let go so the reverse drive can work.
BrakeTorques Braking(float motorInput, bool reversing, float brake);

/// Engine sound pitch target: 1 to 2 across the engine speed range (about 1.05 at idle).
float EnginePitchTarget(float engineRpm, float minRpm, float maxRpm);

}  // namespace moto::bike
