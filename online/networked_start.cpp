#include "online/networked_start.h"

#include "race/offline_countdown.h"

#include "online/bike_names.h"
#include "platform/engine/preferences.h"
#include "platform/net/network_client.h"
#include "race/level_record.h"
#include "race/plain_number.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::online {

void sjtb::Fields(FieldVisitor& v) {
  v("g", g);
  v("k", k);
  v("t", t);
  v("t1", t1);
  v("r", r);
  v("b", b);
  v("b1", b1);
  v("b2", b2);
  v("b3", b3);
}

void sjtb::Awake() {
  // Registered before the first frame, so a step that arrives with the creation finds it.
  if (net::NetworkView* view = networkView()) view->RegisterCall("s1", this, &sjtb::s1);
}

void sjtb::Start() {
  view_.reset(networkView());
  // Every copy comes from the same template; only this phone's own bike may answer to the
  // cameras' name.
  if (view_ && !view_->isMine())
    if (Transform* body = transform().Find(kFollowedBody)) body->gameObject().name = kRivalBody;
  g = race::FindOn<Text>(world(), scene_names::kCountdownText);
  k = race::FindOn<frontend::kz1>(world(), scene_names::kStickObject);
  t = race::FindOn<race::sj>(world(), scene_names::kClockText);
  if (t) t->Freeze();
  if (k) {
    // With the timer already at its end the lock holds every input at zero without braking.
    k->LockForStart();
  }
  seen_ = t1;
  if (g) race::AssignPlainNumber(g->text, t1);
  race::gk* level = race::FindLevelRecord(world());
  if (level) level->CountBike();
  const int players = prefs().GetInt("wjsl");
  if (players == 1) {
    counting_ = true;
    StartCoroutine(CountDown());
  }
  net::NetworkClient* client = network();
  for (int n = 2; n <= 4; ++n)
    if (players == n && client && client->isMasterClient() && level && level->bikesCounted() == n) {
      counting_ = true;
      StartCoroutine(CountDown());
    }
}

void sjtb::Update() {
  Naming();
  TakeOverCountdown();
}

void sjtb::TakeOverCountdown() {
  // The count runs on one copy of the master's phone. When that phone leaves, or the player whose
  // copy counts there does, the routine goes with it and every other phone would wait on its
  // digit, inputs locked, for good: the master's phone (the new one, after a switch) picks the
  // count up with its own bike from the last step shown, once every bike still in the room is in.
  net::NetworkClient* client = network();
  if (!client || !view_ || !view_->isMine() || counting_ || seen_ <= 0) return;
  if (prefs().GetInt("wjsl") < 2 || !client->isMasterClient()) return;
  race::gk* level = race::FindLevelRecord(world());
  if (!level || level->bikesCounted() < static_cast<int>(client->PlayerList().size())) return;
  for (sjtb* other : world().FindObjectsOfType<sjtb>())
    if (other->counting_ && !other->gameObject().destroyed()) return;
  log().Info(gameObject().path() + ": the countdown goes on from " + std::to_string(int(seen_)) + " on this phone");
  t1 = seen_;
  counting_ = true;
  StartCoroutine(CountDown());
}

Routine sjtb::CountDown() {
  while (t1 > 0) {
    co_await Seconds(1);
    t1 -= 1;
    if (view_) view_->Call("s1", t1);
  }
}

void sjtb::s1(float a) {
  // Only the master client counts: a step from anyone else is not the room's start.
  if (net::NetworkClient* client = network(); client && view_) {
    const std::int64_t sender = view_->currentCall().sender;
    if (sender != 0 && sender != client->masterActor()) {
      log().Warning(gameObject().path() + ": countdown step from actor " + std::to_string(sender) +
                    ", who is not the master client, ignored");
      return;
    }
  }
  for (sjtb* copy : world().FindObjectsOfType<sjtb>()) copy->seen_ = a;
  if (race::ShowCountdownStep(a, g.get(), t.get(), k.get())) StartCoroutine(js());
}

Routine sjtb::js() {
  co_await Seconds(1);
  if (g) g->text.clear();
}

void sjtb::Naming() {
  net::NetworkClient* client = network();
  if (!client || !view_) return;
  const std::int64_t owner = view_->ownerActor();
  // The list is read afresh for every test; each room size renames once, and naming for a
  // larger room also settles every smaller one, so a player leaving renames nobody.
  auto renameFor = [&](std::size_t places) {
    const auto players = client->PlayerList();
    for (std::size_t i = 0; i < places && i < players.size(); ++i)
      if (players[i].actorNumber == owner) gameObject().name = kBikeNames[i];
  };
  if (client->PlayerList().size() == 1 && !b) {
    b = true;
    renameFor(1);
  }
  if (client->PlayerList().size() == 2 && !b1) {
    b = b1 = true;
    renameFor(2);
  }
  if (client->PlayerList().size() == 3 && !b2) {
    b = b1 = b2 = true;
    renameFor(3);
  }
  if (client->PlayerList().size() == 4 && !b3) {
    b = b1 = b2 = b3 = true;
    renameFor(4);
  }
}

}  // namespace moto::online
