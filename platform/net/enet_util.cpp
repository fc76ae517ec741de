/*
 * Caps how long a reliable ENet message waits for its next try, and turns "host:port" text into an
 * ENet address.
 */
#include "platform/net/enet_util.h"

#include <algorithm>
#include <charconv>

namespace moto::net {

void KeepRetriesFrequent(ENetPeer* peer) {
  if (peer->state != ENET_PEER_STATE_CONNECTED && peer->state != ENET_PEER_STATE_DISCONNECT_LATER) return;
  // A round trip of 100 with variance 20 gives 180, so 500 applies; 400 with variance 50 gives
  // 600, which is used instead.
  const std::uint32_t longest =
      std::max<std::uint32_t>(kLongestRetryMs, peer->roundTripTime + 4 * peer->roundTripTimeVariance);
  for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands); it != enet_list_end(&peer->sentReliableCommands);
       it = enet_list_next(it)) {
    // The list node is the command's first member, so the iterator can be cast to the command.
    auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    if (command->roundTripTimeout <= longest) continue;
    command->roundTripTimeout = longest;
    // ENet looks at its waiting messages only when the earliest one is due.
    const std::uint32_t due = command->sentTime + longest;
    // The signed difference keeps the comparison right when the millisecond counter wraps past
    // zero.
    if (std::int32_t(due - peer->nextTimeout) < 0) peer->nextTimeout = due;  // its clock wraps
  }
}

bool ParseAddress(const std::string& text, std::uint16_t defaultPort, ENetAddress& out, std::string* error) {
  std::string host = text;
  std::uint16_t port = defaultPort;
  if (auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    unsigned v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    if (ec != std::errc() || end != p.data() + p.size() || v == 0 || v > 65535) {
      if (error) *error = "server address \"" + text + "\": bad port";
      return false;
    }
    port = std::uint16_t(v);
  }
  EnsureEnet();
  // May block on a name lookup. The port is stored only once the host is known.
  if (enet_address_set_host(&out, host.c_str()) != 0) {
    if (error) *error = "server address \"" + text + "\": unknown host";
    return false;
  }
  out.port = port;
  return true;
}

}  // namespace moto::net
