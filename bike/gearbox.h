#pragma once

// The automatic gearbox's rule: which gear changes start in this physics step.

#include <cstddef>
#include <vector>

namespace moto::bike {

struct GearboxInputs {
  int currentGear = 0;
  int totalGears = 6;
  bool changingGear = false;
  float engineRpm = 0;
  float minEngineRpm = 1000;
  float maxEngineRpm = 6000;
  float rearWheelRpm = 0;
  float speedKmh = 0;
  const std::vector<float>* gearSpeed = nullptr;  ///< km/h per gear index
};

/// Shifting up starts this far (rpm) below the top of the range, shifting down this far above idle.
inline constexpr float kShiftMargin = 500.0f;
/// Seconds a change takes before the new gear holds.
inline constexpr float kGearChangeSeconds = 0.5f;

/// Calls `start(gear)` for each change this step starts, in start order. An upshift starts at most
/// one change. A downshift starts one change for every table speed below the bike's speed, lowest
/// first, so the last to commit (the highest such gear) decides. A started change marks the
/// gearbox as changing at once, so an upshift and a downshift never start in the same step.
template <class Start>
void PlanGearChanges(const GearboxInputs& in, Start&& start) {
  bool changing = in.changingGear;
  if (in.currentGear < in.totalGears - 1 && !changing && in.engineRpm > in.maxEngineRpm - kShiftMargin &&
      in.rearWheelRpm >= 0) {
    start(in.currentGear + 1);
    changing = true;
  }
  if (in.currentGear > 0 && in.engineRpm < in.minEngineRpm + kShiftMargin && !changing && in.gearSpeed) {
    for (std::size_t i = 0; i < in.gearSpeed->size(); ++i)
      if (in.speedKmh > (*in.gearSpeed)[i]) start(static_cast<int>(i));
  }
}

}  // namespace moto::bike
