#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace moto::net {

/// ENet's set-up does nothing on the systems we run on, but it is its documented first call;
/// calling it again is harmless, so every host creator calls it rather than keeping a flag.
inline void EnsureEnet() { enet_initialize(); }

/// ENet slows unreliable sends when the round trip varies and recovers over many seconds; state
/// streams are small and already sent at a fixed rate, so the throttle is kept fully open (a
/// deceleration of 0 never closes it) and streams catch up as soon as a bad spell ends.
inline void KeepStreamsOpen(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

/// A peer sends its keep-alive ping once it has heard nothing back for its ping interval. With
/// one interval for all, peers that connected together, or whose acknowledgements one long pass
/// of the host handled together, ping in the same millisecond from then on, and a relay
/// answering hundreds of pings at once holds every stream up for milliseconds. Each connection
/// takes an interval of its own between 450 and 549 ms, picked from a number that differs
/// between connections (a peer number, a connection id), so their pings drift apart. It stays
/// within 50 ms of ENet's own 500: with 400 to 599 ms, races on lossy links lost phones now and then.
inline void SpreadKeepAlive(ENetPeer* peer, std::uint32_t differsPerConnection) {
  const std::uint32_t mixed = (differsPerConnection * 2654435761u) >> 16;  // neighbours land far apart
  enet_peer_ping_interval(peer, 450 + mixed % 100);
}

/// The longest wait between two tries of a reliable message, ms, unless the link's own retry
/// time (round trip plus four deviations) is longer.
constexpr std::uint32_t kLongestRetryMs = 500;
/// ENet doubles the wait before each new try of a reliable message, sends no keep-alive while one
/// waits for its acknowledgement, and gives the connection up once that wait has doubled five
/// times. On a link that loses a fifth of the datagrams each way, about one message in a few
/// hundred misses six tries in a row: a phone whose link carries traffic both ways was given up,
/// the more often the busier the machine (a round trip that varies makes the first wait longer,
/// so fewer tries fit before the timeout). Keeping every waiting message's next try within
/// kLongestRetryMs leaves the timeouts to mean what they say: silence of the whole minimum or
/// maximum time, with a try every half second meanwhile. Called with the host's service.
void KeepRetriesFrequent(ENetPeer* peer);
/// Parses "host:port" (or "host", taking `defaultPort`) into an ENet address.
bool ParseAddress(const std::string& text, std::uint16_t defaultPort, ENetAddress& out, std::string* error);

}  // namespace moto::net
