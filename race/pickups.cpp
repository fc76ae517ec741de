#include "race/pickups.h"

#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "race/plain_number.h"

namespace moto::race {

void jb1::Fields(FieldVisitor& v) {
  v("a", a);
  v("t", t);
}

void jb1::Update() {
  if (t) AssignPlainNumber(t->text, a);
}

void jb::Fields(FieldVisitor& v) {
  v("a", a);
  v("b", b);
}

void jb::OnTriggerEnter(Collider& other) { Entered(other.gameObject()); }

void jb::Entered(GameObject& other) {
  // Only untagged colliders collect; the bikes' "Player" colliders ride through. The taken flag
  // makes two colliders entering in one step count once, since the removal waits for the frame end.
  if (!other.CompareTag("Untagged") || b) return;
  if (a) a->CountPickup();
  b = true;
  world().Destroy(&gameObject());
}

}  // namespace moto::race
