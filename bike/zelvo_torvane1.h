#pragma once

#include <string>
#include <vector>

#include "bike/drive_fields.h"
#include "bike/ridden_bike.h"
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
class ZelvoTorvane1 : public RiddenBike<Component, ZelvoTorvane1> {
 public:
  MOTO_COMPONENT(ZelvoTorvane1)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;
  // Update and OnCollisionEnter, as for the race bike, are RiddenBike's.

  // --- Data model, in declaration order ------------------------------------------------------
  Ref<Rigidbody> rigid;                   ///< the bike's own rigid body, found at start
  Ref<WheelCollider> FrontWheelCollider;  ///< the steered wheel
  Ref<WheelCollider> RearWheelCollider;   ///< the driven wheel
  // FrontWheelTransform ... changingGear follow, in ZelvoBodyFields.
  // gearShiftRate ... heavyExhaustGas follow, in ZelvoDriveFields.
  Ref<ParticleSystem> yw;                 ///< first smoke effect switched by Smoke
  Ref<ParticleSystem> yw1;                ///< second smoke effect, always switched with yw


  /// The engine never falls quieter than this, so the bike is heard standing.
  static constexpr float kEngineVolumeFloor = 0.35f;
  static constexpr float kEngineVolumeCeiling = 0.85f;
  /// Below this speed (km/h) the exhaust smokes.
  static constexpr float kExhaustSmokeSpeed = 20.0f;

  // This bike's own steps; Braking, ShiftGears, ChangingGear, Lean, SoundsInitialize,
  // CreateAudioSource, SmokeInit and SkidAudio are RiddenBike's.
  void Inputs();
  void Engine();
  void WheelAlign();
  void Smoke();

 private:
  void SwitchSmoke(bool on);
};

}  // namespace moto::bike
