#include "online/bike_spawning.h"

#include "online/bike_names.h"
#include "platform/engine/fields.h"
#include "platform/engine/preferences.h"
#include "platform/net/network_client.h"

namespace moto::online {

const std::array<Vector3, 4> GameM::kSlots = {Vector3{43.60894f, 19.99997f, 1959.274f},
                                              Vector3{41.72899f, 19.99985f, 1958.624f},
                                              Vector3{39.35835f, 19.99991f, 1957.826f},
                                              Vector3{37.43307f, 20.00005f, 1957.216f}};
const Vector3 GameM::kSlotEuler{1.139f, 154.974f, -0.873f};

void GameM::Fields(FieldVisitor& v) { v("a", a); }

void GameM::Start() {
  a = prefs().GetInt("y");
  net::NetworkClient* client = network();
  if (!client) return;
  // Every phone reads the same list ordered by actor number, so the places agree; the local
  // player stands in it once, so one bike at most is made here.
  const auto players = client->PlayerList();
  for (std::size_t k = 0; k < kSlots.size() && k < players.size(); ++k)
    if (players[k].actorNumber == client->localActor()) CreateBike(static_cast<int>(k));
}

void GameM::CreateBike(int place) {
  if (a < 0 || a >= static_cast<int>(kBikeTemplates.size())) return;  // no template for this paint
  // A refused creation is the service's to report.
  network()->Instantiate(kBikeTemplates[static_cast<std::size_t>(a)], kSlots[static_cast<std::size_t>(place)],
                         Quaternion::Euler(kSlotEuler), 0);
}

}  // namespace moto::online
