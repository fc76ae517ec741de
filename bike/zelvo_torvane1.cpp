#include "bike/zelvo_torvane1.h"

#include "bike/bike_steps.h"
#include "bike/rider_input.h"
#include "platform/engine/world.h"

namespace moto::bike {

void ZelvoTorvane1::Fields(FieldVisitor& f) {
  f("rigid", rigid);
  f("FrontWheelCollider", FrontWheelCollider);
  f("RearWheelCollider", RearWheelCollider);
  BodyFields(f);
  DriveFields(f);
  f("yw", yw);
  f("yw1", yw1);
}

void ZelvoTorvane1::Start() { steps::StartUp(*this); }

void ZelvoTorvane1::FixedUpdate() {
  // A refused step skips Inputs too, so motorInput and steerInput keep their last values; Update
  // still runs.
  if (!steps::CanStep(*this)) return;
  Inputs();
  Engine();
  Braking();
  ShiftGears();
  SkidAudio();
  Smoke();
}

void ZelvoTorvane1::Inputs() {
  steps::TakeInputs(*this, [&] {
    return LocalBikeInputs(changingGear, {input().GetAxis("Vertical"), input().GetAxis("Horizontal")});
  });
}

void ZelvoTorvane1::Engine() { steps::Engine(*this, kEngineVolumeFloor, kEngineVolumeCeiling); }
void ZelvoTorvane1::WheelAlign() { steps::WheelAlign(*this); }

void ZelvoTorvane1::SwitchSmoke(bool on) {
  for (ParticleSystem* system : {yw.get(), yw1.get()}) {
    // Either effect may be unset; the other is still switched.
    if (!system) continue;
    if (on)
      system->Play();
    else
      system->Stop();
  }
}

void ZelvoTorvane1::Smoke() {
  // Each test switches both effects, so the last one that runs decides the step: the rear wheel
  // over the front, and the exhaust's speed test over both when an exhaust is listed.
  auto slipping = [](const WheelCollider& wheel) {
    const WheelSlip slip = steps::SlipOf(wheel);
    // Slip is signed, so its size is compared; exceeding either limit is enough.
    return std::abs(slip.sideways) > kSkidSidewaysSlip || std::abs(slip.forward) > kSkidForwardSlip;
  };
  // The list is only a gate here: the effects switched are yw and yw1, not its entries.
  if (!WheelParticles.empty()) {
    SwitchSmoke(slipping(*FrontWheelCollider));
    SwitchSmoke(slipping(*RearWheelCollider));
  }
  // At 15 km/h both effects play even without slip; at 20 they stop even in a skid.
  for (std::size_t i = 0; i < normalExhaustGas.size(); ++i) SwitchSmoke(Speed < kExhaustSmokeSpeed);
}

}  // namespace moto::bike
