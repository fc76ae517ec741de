#include "race/offline_standings.h"

#include "bike/zelvo_torvane.h"
#include "frontend/touch_steering.h"
#include "platform/engine/ui.h"
#include "race/race_bikes.h"
#include "race/scene_lookups.h"

namespace moto::race {

void pm::Fields(FieldVisitor& v) {
  v("lb", lb);
  v("d", d);
  v("b", b);
}

void pm::Update() {
  if (!b) {
    if (const auto* computer = FindOn<bike::ZelvoTorvane>(world(), kComputerBike)) {
      lb = static_cast<float>(computer->lb);
      d = computer->distance;
    }
  }
  if (!RaceAgainstComputer(world())) return;
  // Held inputs mean the countdown, the finish or the time-out: the order stands as it is.
  const auto* input = FindOn<frontend::kz1>(world(), "Image");
  if (!input || input->sl) return;
  const auto* rider = FindOn<bike::ZelvoTorvane>(world(), kRiderBike);
  Text* first = gameObject().GetComponent<Text>();
  Text* second = FindOn<Text>(world(), "Text (4)");
  if (!rider || !first || !second) return;

  const float riderLb = static_cast<float>(rider->lb);
  bool riderAhead;
  if (riderLb != lb) {
    riderAhead = riderLb > lb;
  } else if (rider->distance != d) {
    riderAhead = rider->distance < d;  // closer to the same waypoint is further along
  } else {
    return;  // a dead heat leaves the lines as they are
  }
  first->text.assign(riderAhead ? "1 you" : "1 ai");
  second->text.assign(riderAhead ? "2 ai" : "2 you");
}

}  // namespace moto::race
