/*
 * Turns address text into an ENet address, checking the port before the host so that a malformed
 * port never costs a name lookup.
 */
#include "platform/net/enet_util.h"

#include <charconv>

namespace moto::net {

bool ParseAddress(const std::string& text, std::uint16_t defaultPort, ENetAddress& out, std::string* error) {
  std::string host = text;
  std::uint16_t port = defaultPort;
  if (auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    unsigned v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    // The whole remainder must be a number from 1 to 65535: "host:", "host:50x" and "host:70000"
    // are all refused.
    if (ec != std::errc() || end != p.data() + p.size() || v == 0 || v > 65535) {
      if (error) *error = "server address \"" + text + "\": bad port";
      return false;
    }
    port = std::uint16_t(v);
  }
  EnsureEnet();
  if (enet_address_set_host(&out, host.c_str()) != 0) {
    if (error) *error = "server address \"" + text + "\": unknown host";
    return false;
  }
  out.port = port;
  return true;
}

}  // namespace moto::net
