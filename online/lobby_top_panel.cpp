#include "online/lobby_top_panel.h"

#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace moto::online {

void LobbyTopPanel::Fields(FieldVisitor& v) {
  v("connectionStatusMessage", connectionStatusMessage);
  v("g", g);
  v("ConnectionStatusText", ConnectionStatusText);
}

void LobbyTopPanel::Update() {
  auto* client = net::NetworkClient::Find(world());
  if (!client) return;
  // The room picked from the list is joined, refused or lost with the connection: the line that
  // said it was being joined would otherwise stay over the room screen or the selection.
  if (g && g->activeSelf() && client->state() != net::ClientState::Joining) g->SetActive(false);
  if (!ConnectionStatusText) return;
  ConnectionStatusText->text = connectionStatusMessage + std::string(client->stateName());
  // A connection refused, unanswered or lost says why, so the player knows what to change.
  if (client->state() == net::ClientState::Disconnected && !client->session().disconnectCause().empty())
    ConnectionStatusText->text += " (" + client->session().disconnectCause() + ")";
}

Routine LobbyTopPanel::load() {
  // The routine belongs to the lobby panel, which may outlive this object: hold the World,
  // which outlives both, rather than this component.
  World& w = world();
  co_await Seconds(1);
  if (auto* client = net::NetworkClient::Find(w); client && !client->inLobby()) client->JoinLobby();
}

}  // namespace moto::online
