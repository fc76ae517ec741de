/*
 * Picks the view the lobby scene opens with and ends the online session on request. Start changes
 * the view only when the client is already in a room.
 */
#include "online/room_state.h"

#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace moto::online {
namespace {

void Show(const Ref<GameObject>& object, bool shown) {
  if (GameObject* o = object.get()) o->SetActive(shown);
}

}  // namespace

void m::Fields(FieldVisitor& v) {
  v("l", l);
  v("se", se);
  v("c", c);
  v("j", j);
  v("r", r);
  v("i", i);
  v("g", g);
  v("a", a);
  v("d", d);
  v("st", st);
  v("s1", s1);
  v("LobbyMainPanel", LobbyMainPanel);
  v.Method("s", [this] { s(); });
}

void m::Start() {
  prefs().SetInt("fjlb", 0);
  auto* client = network();
  s1 = client ? std::string(client->stateName()) : std::string();
  // Without a client s1 is empty, so getting past this line also means `client` is not null below.
  if (s1 != "Joined") return;
  Show(a, true);
  Show(st, false);
  Show(d, false);
  Show(l, false);
  Show(i, true);
  // Takes back the true that RPC::ad1 publishes when a race starts.
  client->SetLocalPlayerProperties({{"PlayerLoadedLevel", false}});
  if (LobbyMainPanel) LobbyMainPanel->OnJoinedRoom();
}

void m::s() {
  // Start sets this to 0, so the cached rooms are dropped only if it was set to 1 since.
  if (prefs().GetInt("fjlb") == 1) {
    if (LobbyMainPanel) {
      LobbyMainPanel->cachedRoomList.clear();
      LobbyMainPanel->ClearRoomListView();
    }
    prefs().SetInt("fjlb", 0);
  }
  Show(l, true);
  Show(se, false);
  Show(c, false);
  Show(j, false);
  Show(r, false);
  Show(i, false);
  if (auto* client = network()) {
    client->LeaveRoom(true);
    client->Disconnect();
  }
}

}  // namespace moto::online
