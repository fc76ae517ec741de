#include "race/offline_standings.h"

#include "bike/zelvo_torvane.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::race {

void pm::Fields(FieldVisitor& v) {
  v("lb", lb);
  v("d", d);
  v("b", b);
}

template <class T>
T* pm::Partner(Ref<T>& cache, const char* name) {
  if (!cache) cache = FindOn<T>(world(), name);
  return cache.get();
}

void pm::Update() {
  if (!b) {
    if (const auto* computer = Partner(computer_, scene_names::kComputerBike)) {
      lb = static_cast<float>(computer->nextWaypoint());
      d = computer->metresToWaypoint();
    }
  }
  const gk* level = Partner(level_, scene_names::kLevelObject);
  if (prefs().GetInt("ai") != 1 && !(level && level->againstComputer())) return;  // not a race against the computer
  // Held inputs mean the countdown, the finish or the time-out: the order stands as it is.
  const auto* input = Partner(input_, scene_names::kStickObject);
  if (!input || input->inputLocked()) return;
  const auto* rider = Partner(rider_, scene_names::kRiderBike);
  Text* first = gameObject().GetComponent<Text>();
  Text* second = Partner(second_, scene_names::kSecondLineText);
  if (!rider || !first || !second) return;

  const float riderLb = static_cast<float>(rider->nextWaypoint());
  bool riderAhead;
  if (riderLb != lb) {
    riderAhead = riderLb > lb;
  } else if (rider->metresToWaypoint() != d) {
    riderAhead = rider->metresToWaypoint() < d;  // closer to the same waypoint is further along
  } else {
    return;  // a dead heat leaves the lines as they are
  }
  first->text.assign(riderAhead ? "1 you" : "1 ai");
  second->text.assign(riderAhead ? "2 ai" : "2 you");
}

}  // namespace moto::race
