#include "online/online_standings.h"

#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::online {

void wjyl::ClockStep() {
  // Once the clock has run out this repeats every frame, a new routine each time.
  if (!t || !t->timeUp()) return;
  StartCoroutine(js());
  if (k) k->Lock();
}

Routine wjyl::js() {
  co_await Seconds(0);
  if (g) g->text = "Nobody Wins";
}

void wjyl::OnTriggerEnter(Collider& other) { Crossed(other.gameObject()); }

void wjyl::Crossed(GameObject& other) {
  if (!other.CompareTag("Player") || (t && t->timeUp()) || w) return;
  // The crossing player is the owner of the collider's own network view (the nearest one above
  // it when the collider's object has none); a collider without any identity is no bike.
  auto* view = other.GetComponent<net::NetworkView>();
  if (!view) view = other.GetComponentInParent<net::NetworkView>();
  if (!view) return;
  w = true;
  const std::optional<RacePlayer> owner = OwnerOf(*view);
  if (IsThisPhone(owner, network())) {
    if (g) g->text = "You Win";
  } else {
    if (g) g->text = (owner ? owner->nickName : std::string()) + " Win";
    if (g1) g1->text = s && s->losersLineStaysEmpty() ? "" : "You Lost";
  }
  if (k) k->Lock();
  if (t) t->Freeze();
}

void wjyl::OnDisconnected(std::string_view) {
  // Without the server no crossing or step reaches this phone again: rather than a race that
  // never ends, the result line says what happened and the race screen's Menu leads back.
  if (w) return;
  w = true;
  if (g) g->text = "Connection lost";
  // A count under way stops where it was (its steps came from the server): a digit left on the
  // screen would say the race is about to start.
  if (Text* countdown = race::FindOn<Text>(world(), scene_names::kCountdownText)) countdown->text.clear();
  net::NetworkClient* client = network();
  if (g1) g1->text = client ? client->session().disconnectCause() : std::string();
  if (k) k->Lock();
  if (t) t->Freeze();
}

}  // namespace moto::online
