#include "online/online_standings.h"

#include "bike/zelvo_torvane.h"
#include "online/bike_names.h"
#include "online/standings_placing.h"
#include "platform/engine/preferences.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::online {

void wjyl::Fields(FieldVisitor& v) {
  v("g", g);
  v("g1", g1);
  v("k", k);
  v("t", t);
  v("s", s);
  v("w", w);
  v("ga", ga);
  v("ga1", ga1);
  v("ga2", ga2);
  v("ga3", ga3);
  v("lb", lb);
  v("lb1", lb1);
  v("lb2", lb2);
  v("lb3", lb3);
  v("d", d);
  v("d1", d1);
  v("d2", d2);
  v("d3", d3);
  v("threshold", threshold);
  v("m", m);
  v("m1", m1);
  v("m2", m2);
  v("m3", m3);
  v("b", b);
  v("b1", b1);
  v("b2", b2);
}

wjyl::SlotRefs wjyl::Slot(int i) {
  switch (i) {
    case 0: return {&ga, &lb, &d, &m, &a};
    case 1: return {&ga1, &lb1, &d1, &m1, &a1};
    case 2: return {&ga2, &lb2, &d2, &m2, &a2};
    default: return {&ga3, &lb3, &d3, &m3, &a3};
  }
}

void wjyl::Update() {
  ClockStep();
  threshold = kThreshold;
  if (w) return;  // the order keeps its last state once the race is decided
  // The latches keep a started order running even if the stored count changes later.
  if (prefs().GetInt("wjsl") == 2 || b) {
    b = true;
    RunOrder(2);
  }
  if (prefs().GetInt("wjsl") == 3 || b1) {
    b1 = true;
    RunOrder(3);
  }
  if (prefs().GetInt("wjsl") == 4 || b2) {
    b2 = true;
    RunOrder(4);
  }
}

void wjyl::RunOrder(int players) {
  Refresh(players);
  Place(players);
}

void wjyl::Refresh(int players) {
  for (int i = 0; i < players; ++i)
    if (GameObject* bike = world().Find(kBikeNames[static_cast<std::size_t>(i)])) Slot(i).object->reset(bike);
  // A slot whose bike is gone (not made yet, or its player left) keeps its last values, so the
  // bike stays in the order with its progress frozen.
  for (int i = 0; i < players; ++i) {
    SlotRefs slot = Slot(i);
    GameObject* bike = slot.object->get();
    if (!bike) continue;
    if (auto* controller = bike->GetComponent<bike::ZelvoTorvane>()) {
      *slot.lb = controller->nextWaypoint();
      *slot.d = controller->metresToWaypoint();
    }
    // A bike whose player has just left is removed a moment later; until then it keeps the
    // owner it had, like a removed bike's slot.
    if (auto* view = bike->GetComponent<net::NetworkView>())
      if (std::optional<RacePlayer> owner = OwnerOf(*view)) {
        *slot.nick = owner->nickName;
        *slot.owner = std::move(owner);
      }
  }
}

void wjyl::Place(int players) {
  const std::array<int, 4> numbers{lb, lb1, lb2, lb3};
  const std::array<float, 4> distances{d, d1, d2, d3};
  Placing placing = PlaceOrder(players, numbers, distances, threshold);
  if (placing.groupCompared) n = std::move(placing.n);
  if (placing.numbersCompared) n1 = std::move(placing.n1);
  for (int place = 0; place < players; ++place) {
    const int slot = placing.line[static_cast<std::size_t>(place)];
    if (slot < 0) continue;
    if (Text* line = race::FindOn<Text>(world(), scene_names::kPlaceLines[static_cast<std::size_t>(place)]))
      line->text = Label(place, slot);
  }
}

std::string wjyl::Label(int place, int slot) {
  std::string label = std::to_string(place + 1) + " ";
  if (IsThisPhone(*Slot(slot).owner, network())) return label + "you";
  return label + *Slot(slot).nick;
}

}  // namespace moto::online
