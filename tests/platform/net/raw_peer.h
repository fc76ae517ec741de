/*
 * Drives one bare ENet connection, so that a test can send bytes or message sequences of its own
 * choosing. The constructor blocks for up to two seconds until the connection stands. After that,
 * incoming traffic is handled only while the caller is inside one of the waits. These share one
 * loop, which appends each decoded message to received and remembers a disconnect, so a later wait
 * still finds what an earlier one took in. ENet has to be initialised before an object is made.
 */
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/protocol.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {

/// An ENet connection that speaks whatever bytes it is given.
class RawPeer {
 public:
  explicit RawPeer(std::uint16_t port) {
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, kChannelCount, 0);
    // Zero keeps ENet's default retry limit; a server that stops answering is given up after two
    // to four seconds.
    enet_peer_timeout(peer_, 0, 2000, 4000);
    connected_ = WaitFor(ENET_EVENT_TYPE_CONNECT, 2000);
  }
  ~RawPeer() {
    // A reset tells the server nothing, so from its side the peer simply vanishes. It must come
    // before the host that owns the peer is destroyed.
    if (peer_ && !disconnected_) enet_peer_reset(peer_);
    enet_host_destroy(host_);
  }
  bool connected() const { return connected_; }
  void Send(const Bytes& b, std::uint8_t channel = kReliableChannel) {
    ENetPacket* p = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer_, channel, p);
    // Sends at once, as otherwise the packet would stay queued until the next wait services the
    // host.
    enet_host_flush(host_);
  }
  void Send(const ClientMessage& m) { Send(Encode(m)); }
  void Hello() { Send(net::Hello{kProtocolVersion, kAppId, "", "eu", "raw"}); }
  /// Services the connection; true when the server disconnected us within the time.
  bool WaitForDisconnect(int ms) { return disconnected_ || WaitFor(ENET_EVENT_TYPE_DISCONNECT, ms); }
  /// Services until the server says the room is joined; the actor number, 0 when it is not.
  std::int64_t WaitJoined(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& m : received)
        if (auto* j = std::get_if<JoinedRoom>(&m)) return j->localActor;
      // enet_host_service reports no event of type NONE as a success, so this never matches and
      // just services the connection for about 5 ms.
      WaitFor(ENET_EVENT_TYPE_NONE, 5);
    }
    return 0;
  }
  std::vector<ServerMessage> received;

 private:
  // Handles events of every kind until one of the wanted type comes or the time is up. Messages
  // that arrive meanwhile are kept.
  bool WaitFor(ENetEventType type, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    ENetEvent ev;
    while (std::chrono::steady_clock::now() < until) {
      if (enet_host_service(host_, &ev, 5) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        // A packet that does not decode is left out of received without any sign to the test.
        if (auto m = DecodeServerMessage({ev.packet->data, ev.packet->dataLength}, DecodeLimits{1 << 20}, nullptr))
          received.push_back(*m);
        // A received packet belongs to the receiver, decoded or not.
        enet_packet_destroy(ev.packet);
      }
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected_ = true;
      if (ev.type == type) return true;
    }
    return false;
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  bool disconnected_ = false;
};

}  // namespace moto::net::nettest
