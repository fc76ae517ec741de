#include "race/offline_finish.h"

#include "bike/zelvo_torvane.h"
#include "platform/physics/collider.h"
#include "race/offline_standings.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::race {
namespace {

/// The controller of the bike a "Player" collider belongs to; null for any other collider.
bike::ZelvoTorvane* PlayerBike(GameObject& collider) {
  if (!collider.CompareTag("Player")) return nullptr;
  GameObject* root = BikeRootOf(collider);
  return root ? root->GetComponent<bike::ZelvoTorvane>() : nullptr;
}

}  // namespace

void s1::Fields(FieldVisitor& v) {
  v("t", t);
  v("s", s);
  v("w", w);
  v("m", m);
  v("a", a);
  v("a1", a1);
  v("a2", a2);
  v("a3", a3);
}

void s1::OnTriggerEnter(Collider& other) { Entered(other.gameObject()); }

void s1::Entered(GameObject& other) {
  bike::ZelvoTorvane* bike = PlayerBike(other);
  if (!bike) return;
  // Both branches test the same unchanged bike: removals wait for the end of the frame.
  if (!bike->computerRides()) {
    if (!w && t) t->text.assign("Lost");
    if (s) s->Freeze();
    // Only the part between collider and root goes; the root and its controller stay.
    if (Transform* middle = other.transform().parent()) world().Destroy(&middle->gameObject());
  } else {
    world().Destroy(&bike->gameObject());
    if (auto* order = FindOn<pm>(world(), scene_names::kOrderText)) order->ComputerBikeGone();
  }
}

void w::Fields(FieldVisitor& v) {
  v("g", g);
  v("k", k);
  v("t", t);
  v("s", s);
  v("n", n);
  v("b", b);
}

void w::Update() {
  // Repeated every frame once the clock has expired, so the time-out holds over anything else.
  if (t && t->timeUp()) {
    if (g) g->text.assign("Lost");
    if (k) k->Lock();
  }
}

void w::OnTriggerEnter(Collider& other) { Entered(other.gameObject()); }

void w::Entered(GameObject& other) {
  bike::ZelvoTorvane* bike = PlayerBike(other);
  if (!bike) return;
  if (t && t->timeUp()) return;
  if (s && s->raceDecided()) return;
  const bool computer = bike->computerRides();
  if (g) g->text.assign(computer ? "Ai Win" : "You Win");
  // The lock's timer has stood at 0 since "Go", so the lock brakes for three seconds.
  if (k) k->Lock();
  if (!computer && prefs().GetInt("ai") == 0 && n) n->SetActive(true);
  // The computer bike stops riding itself and takes the locked inputs like the rider's.
  if (auto* computerBike = FindOn<bike::ZelvoTorvane>(world(), scene_names::kComputerBike)) computerBike->StopComputerRider();
  if (t) t->Freeze();
  if (s) s->Decide();
}

}  // namespace moto::race
