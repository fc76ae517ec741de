/*
 * Runs one row of a room's player list. `ownerId` ties the row to its player: numbering events
 * look it up to colour the row, Update to name the object, and Start compares it with the local
 * actor to choose between a working ready button and a hidden one. Initialize therefore has to
 * come before Start. A press changes the row first, then publishes the state as a player property.
 */
#include "online/player_list_entry.h"

#include "online/lobby_main_panel.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace moto::online {

void PlayerListEntry::Fields(FieldVisitor& v) {
  v("PlayerNameText", PlayerNameText);
  v("PlayerColorImage", PlayerColorImage);
  v("PlayerReadyButton", PlayerReadyButton);
  v("PlayerReadyImage", PlayerReadyImage);
  v("ownerId", ownerId);
  v("isPlayerReady", isPlayerReady);
}

Color PlayerListEntry::ColorOf(int playerNumber) {
  switch (playerNumber) {
    case 0: return {1, 0, 0, 1};
    case 1: return {0, 1, 0, 1};
    case 2: return {0, 0, 1, 1};
    case 3: return {1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
    case 4: return {0, 1, 1, 1};
    case 5: return {0.5f, 0.5f, 0.5f, 1};
    case 6: return {1, 0, 1, 1};
    case 7: return {1, 1, 1, 1};
    default: return {0, 0, 0, 1};
  }
}

void PlayerListEntry::OnEnable() {
  // The callback captures `this`, so OnDisable has to end the subscription through the token kept
  // here.
  if (auto* client = net::NetworkClient::Find(world()))
    numberingToken_ = client->SubscribeNumbering([this] { OnPlayerNumberingChanged(); });
}

void PlayerListEntry::OnDisable() {
  // Token 0 means not subscribed; resetting it below keeps a repeated disable from unsubscribing
  // twice.
  if (numberingToken_ == 0) return;
  if (auto* client = net::NetworkClient::Find(world())) client->UnsubscribeNumbering(numberingToken_);
  numberingToken_ = 0;
}

void PlayerListEntry::Initialize(int playerId, const std::string& playerName) {
  ownerId = playerId;
  if (PlayerNameText) PlayerNameText->text = playerName;
}

Text* PlayerListEntry::ReadyLabel() const {
  return PlayerReadyButton ? PlayerReadyButton->gameObject().GetComponentInChildren<Text>() : nullptr;
}

void PlayerListEntry::SetPlayerReady(bool playerReady) {
  if (Text* label = ReadyLabel()) label->text = playerReady ? "Ready!" : "Ready?";
  if (PlayerReadyImage) PlayerReadyImage->SetEnabled(playerReady);
}

// A row whose player is no longer in the list keeps its last colour.
void PlayerListEntry::OnPlayerNumberingChanged() {
  auto* client = net::NetworkClient::Find(world());
  if (!client || !PlayerColorImage) return;
  for (const net::Player& p : client->PlayerList())
    if (p.actorNumber == ownerId) PlayerColorImage->color = ColorOf(client->PlayerNumber(p.actorNumber));
}

void PlayerListEntry::Start() {
  auto* client = net::NetworkClient::Find(world());
  if (client && client->localActor() == ownerId) {
    client->SetLocalPlayerProperties({{"IsPlayerReady", isPlayerReady}, {"PlayerLives", std::int64_t(3)}});
    client->SetLocalScore(0);
    if (PlayerReadyButton) PlayerReadyButton->AddListener([this] { ToggleReady(); });
    return;
  }
  // Another player's row shows no control, unless the lobby marked that player as racing.
  Text* label = ReadyLabel();
  // The label's text is the marker, so "OnGame" must be set before Start; a SetPlayerReady in
  // between overwrites it and the button is hidden.
  if (PlayerReadyButton && !(label && label->text == "OnGame")) PlayerReadyButton->gameObject().SetActive(false);
}

void PlayerListEntry::ToggleReady() {
  isPlayerReady = !isPlayerReady;
  SetPlayerReady(isPlayerReady);
  auto* client = net::NetworkClient::Find(world());
  if (!client) return;
  client->SetLocalPlayerProperties({{"IsPlayerReady", isPlayerReady}});
  if (client->isMasterClient())
    if (auto* lobby = world().FindObjectOfType<LobbyMainPanel>()) lobby->LocalPlayerPropertiesUpdated();
}

void PlayerListEntry::Update() {
  auto* client = net::NetworkClient::Find(world());
  if (!client) return;
  const auto players = client->PlayerList();
  const std::size_t c = players.size();
  if (c < 1 || c > 4) return;
  for (std::size_t place = 0; place < c; ++place)
    if (players[place].actorNumber == ownerId) {
      // The name is the 1-based place, not the actor number: with actors 3 and 7 listed, 7's row
      // is "2", and becomes "1" once 3 leaves.
      gameObject().name = std::to_string(place + 1);
      return;
    }
}

}  // namespace moto::online
