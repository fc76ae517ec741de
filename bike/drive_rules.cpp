/*
 * Stateless rules for one drive step: each result depends on the arguments alone, so the caller
 * passes in the rear wheel's last torque and stores what comes back.
 */
#include "bike/drive_rules.h"

#include <cmath>

#include "platform/engine/math.h"

namespace moto::bike {

float SteerLimit(float defsteerAngle, float highSpeedSteerAngle, float highSpeedSteerAngleAtSpeed, float speedKmh) {
  return math::Lerp(defsteerAngle, highSpeedSteerAngle, speedKmh / highSpeedSteerAngleAtSpeed);
}

float EngineRpm(float frontRpm, float rearRpm, float gearShiftRate, float minRpm, float maxRpm, int currentGear) {
  // Idle is divided by the gear too: wheel rpm summing to 600 at rate 10 with idle 1000 give 7000
  // in gear 0, clamped to 6000, and 3500 in gear 1.
  const float raw = (std::abs(frontRpm + rearRpm) * gearShiftRate + minRpm) / static_cast<float>(currentGear + 1);
  return math::Clamp(raw, minRpm, maxRpm);
}

float DriveTorque(const DriveInputs& in) {
  float torque = in.currentTorque;
  if (in.speedKmh > in.maxSpeed) {
    torque = 0;
  } else if (!in.reversing && !in.changingGear) {
    const float factor = in.gearCurve ? in.gearCurve->Evaluate(in.speedKmh) : 0.0f;
    torque = in.engineTorque * math::Clamp(in.motorInput, 0.0f, 1.0f) * factor;
  }
  // Runs last so that it also replaces a torque kept through a gear change; full reverse with a
  // peak of 1500 gives -300.
  if (in.reversing) torque = in.speedKmh < kReverseSpeedLimit ? in.engineTorque * in.motorInput / 5 : 0.0f;
  return torque;
}

BrakeTorques Braking(float motorInput, bool reversing, float brake) {
  const float magnitude = std::abs(motorInput);
  if (magnitude <= kInputDeadZone) return {brake / 25, brake / 25, false};
  // With a scale of 2500, full braking gives 500 front and 2500 rear.
  if (motorInput < 0 && !reversing) return {brake * (magnitude / 5), brake * magnitude, true};
  return {0, 0, false};
}

float EnginePitchTarget(float engineRpm, float minRpm, float maxRpm) {
  // The start of the range is a third below idle, as the sound was tuned, so idle already lifts
  // the pitch a little.
  return math::Lerp(1, 2, (engineRpm - minRpm / 1.5f) / (minRpm + maxRpm));
}

}  // namespace moto::bike
