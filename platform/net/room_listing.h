#pragma once

#include <cstdint>

namespace moto::net {

/// Whether a room shows in its lobby's list and may be taken by join random: open, visible, with
/// someone active in it and a place free (an inactive player still holds its place). The relay
/// applies it to its own rooms and to the rooms other servers of its cluster publish.
inline bool IsListable(bool isOpen, bool isVisible, std::int64_t activePlayers, std::int64_t slots,
                       std::int64_t maxPlayers) {
  return isOpen && isVisible && activePlayers > 0 && slots < maxPlayers;
}

}  // namespace moto::net
