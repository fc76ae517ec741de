#pragma once

#include <enet/enet.h>

#include <string>

namespace moto::net {

/// ENet's set-up does nothing on the systems we run on, but it is its documented first call;
/// calling it again is harmless, so every host creator calls it rather than keeping a flag.
inline void EnsureEnet() { enet_initialize(); }

/// Parses "host:port" (or "host", taking `defaultPort`) into an ENet address.
bool ParseAddress(const std::string& text, std::uint16_t defaultPort, ENetAddress& out, std::string* error);

}  // namespace moto::net
