/*
 * Hands each listed member to a FieldVisitor under a string equal to its member name, in the order
 * the structs declare them. Running state such as Speed and EngineRPM goes through the same visit
 * as tuning values such as maxSpeed.
 */
#include "bike/drive_fields.h"

namespace moto::bike {

void ZelvoBodyFields::BodyFields(FieldVisitor& f) {
  f("FrontWheelTransform", FrontWheelTransform);
  f("RearWheelTransform", RearWheelTransform);
  f("Fender", Fender);
  f("SteeringHandlebar", SteeringHandlebar);
  f("COM", COM);
  f("changingGear", changingGear);
}

void ZelvoDriveFields::DriveFields(FieldVisitor& f) {
  f("gearShiftRate", gearShiftRate);
  f("gearSpeed", gearSpeed);
  // The upper bound is 9, from kMaxGears = 10, and does not depend on totalGears; with the default
  // 6 gears the highest index in use is 5.
  f("currentGear", currentGear, {0, kMaxGears - 1});
  // At the minimum of 1, PlanGearChanges starts no upshift, since gear 0 is not below 1 - 1.
  f("totalGears", totalGears, {1, kMaxGears});
  f("chassis", chassis);
  f("chassisVerticalLean", chassisVerticalLean);
  f("chassisHorizontalLean", chassisHorizontalLean);
  f("horizontalLean", horizontalLean);
  f("verticalLean", verticalLean);
  f("engineTorqueCurve", engineTorqueCurve);
  f("EngineTorque", EngineTorque);
  f("MaxEngineRPM", MaxEngineRPM);
  f("MinEngineRPM", MinEngineRPM);
  f("SteerAngle", SteerAngle);
  f("Speed", Speed);
  f("highSpeedSteerAngle", highSpeedSteerAngle);
  f("highSpeedSteerAngleAtSpeed", highSpeedSteerAngleAtSpeed);
  f("maxSpeed", maxSpeed);
  f("Brake", Brake);
  f("EngineRPM", EngineRPM);
  f("motorInput", motorInput);
  f("defsteerAngle", defsteerAngle);
  f("RotationValue1", RotationValue1);
  f("RotationValue2", RotationValue2);
  f("brakingNow", brakingNow);
  f("steerInput", steerInput);
  f("crashed", crashed);
  f("reversing", reversing);
  f("engineStartAudio", engineStartAudio);
  f("engineStartClip", engineStartClip);
  f("engineAudio", engineAudio);
  f("engineClip", engineClip);
  f("skidAudio", skidAudio);
  f("skidClip", skidClip);
  f("crashAudio", crashAudio);
  f("crashClips", crashClips);
  f("gearShiftingSound", gearShiftingSound);
  f("gearShiftingClips", gearShiftingClips);
  // The pools gearShiftSounds and crashSounds, declared just before this member, are left out of
  // the visit; they are filled at start-up.
  f("WheelSlipPrefab", WheelSlipPrefab);
  f("WheelParticles", WheelParticles);
  f("normalExhaustGas", normalExhaustGas);
  f("heavyExhaustGas", heavyExhaustGas);
}

}  // namespace moto::bike
