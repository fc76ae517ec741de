#pragma once

#include <enet/enet.h>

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

/// Parses "host:port" (or "host", taking `defaultPort`) into an ENet address.
bool ParseAddress(const std::string& text, std::uint16_t defaultPort, ENetAddress& out, std::string* error);

}  // namespace moto::net
