/*
 * Reads a bike's owner into the race's own player value and tests whether it is the local player.
 */
#include "online/race_player.h"

#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace moto::online {

std::optional<RacePlayer> OwnerOf(const net::NetworkView& view) {
  std::optional<net::Player> owner = view.owner();
  if (!owner) return std::nullopt;
  return RacePlayer{owner->actorNumber, std::move(owner->nickName)};
}

bool IsThisPhone(const std::optional<RacePlayer>& player, const net::NetworkClient* client) {
  // Outside a room the answer is false, even when the numbers match.
  return player && client && client->inRoom() && player->actorNumber == client->localActor();
}

}  // namespace moto::online
