#include "presentation/speed_readout.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/world.h"

namespace moto::presentation {

void Speedometer::Fields(FieldVisitor& v) {
  v("t", t);
  v("g", g);
}

bike::ZelvoTorvane* Speedometer::RiderBike(World& world) {
  for (bike::ZelvoTorvane* b : world.FindObjectsOfType<bike::ZelvoTorvane>())
    if (!b->computerRides() && b->isMine()) return b;
  return nullptr;
}

void Speedometer::Update() {
  // The level's set-up hands the computer's bike to the rider in a solo ride, so a bike that
  // turned computer-ridden is looked for again.
  if (!bike_ || bike_->computerRides()) bike_ = RiderBike(world());
  char line[32];
  const int kmh = bike_ ? static_cast<int>(std::lround(std::abs(bike_->Speed))) : 0;
  std::snprintf(line, sizeof line, "%d km/h", kmh);
  if (t) t->text = line;
  if (!g) return;
  if (!bike_) {
    g->text.clear();
  } else if (bike_->reversing) {
    g->text = "gear R";
  } else {
    std::snprintf(line, sizeof line, "gear %d", bike_->currentGear + 1);
    g->text = line;
  }
}

}  // namespace moto::presentation
