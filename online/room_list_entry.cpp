/*
 * Fills one row of the room list and, when its button is pressed, joins the room that row stands
 * for. Initialize stores the name that Join later sends, and Start connects the button to Join.
 */
#include "online/room_list_entry.h"

#include "online/lobby_top_panel.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "records/scene_names.h"

namespace moto::online {

void RoomListEntry::Fields(FieldVisitor& v) {
  v("RoomNameText", RoomNameText);
  v("RoomPlayersText", RoomPlayersText);
  v("JoinRoomButton", JoinRoomButton);
  v("roomName", roomName);
}

void RoomListEntry::Initialize(const std::string& name, std::uint8_t currentPlayers, std::uint8_t maxPlayers) {
  roomName = name;
  if (RoomNameText) RoomNameText->text = name;
  // The counts print as numbers, not characters: 2 and 4 give "2 / 4".
  if (RoomPlayersText) RoomPlayersText->text = std::to_string(currentPlayers) + " / " + std::to_string(maxPlayers);
}

void RoomListEntry::Start() {
  // The listener reads roomName only when pressed, so a later Initialize changes which room is
  // joined.
  if (JoinRoomButton) JoinRoomButton->AddListener([this] { Join(); });
}

void RoomListEntry::Join() {
  auto* client = net::NetworkClient::Find(world());
  if (!client) return;
  if (client->inLobby()) client->LeaveLobby();
  if (GameObject* top = world().Find(scene_names::kLobbyTopPanel))
    if (auto* panel = top->GetComponent<LobbyTopPanel>()) panel->ShowRoomPicked();
  // The join goes out at once; a refusal comes back as the lobby's join-failed event.
  client->JoinRoom(roomName);
}

}  // namespace moto::online
