#pragma once

// What the online race knows of a player: who rides a bike and what the standings call it. It is
// the game's own view, taken from the service's player record where a bike's owner is read, so
// the race components hold no transport types.

#include <cstdint>
#include <optional>
#include <string>

namespace moto::net {
class NetworkClient;
class NetworkView;
}  // namespace moto::net

namespace moto::online {

struct RacePlayer {
  std::int64_t actorNumber = 0;  ///< the player's number in the room, from 1
  std::string nickName;
};

/// The owner of a bike's network view as the race sees it; empty when the view has no owner in
/// the room.
std::optional<RacePlayer> OwnerOf(const net::NetworkView& view);

/// True when `player` is this phone's own player in the room it is in.
bool IsThisPhone(const std::optional<RacePlayer>& player, const net::NetworkClient* client);

}  // namespace moto::online
