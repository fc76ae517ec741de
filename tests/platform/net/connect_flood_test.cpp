// Connect datagrams that are never answered, from many loopback addresses, as a flood with forged
// senders would send them: the server keeps room for phones that really talk to it.

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <atomic>
#include <thread>

#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {
namespace {

/// Sends `perSecond` connect datagrams to a port from `addresses` loopback addresses (127.0.0.2
/// up), and never answers the server's replies: each one leaves the server a handshake waiting.
class ConnectFlood {
 public:
  ConnectFlood(std::uint16_t port, int addresses, int perSecond)
      : thread_([this, port, addresses, perSecond] { Run(port, addresses, perSecond); }) {}
  ~ConnectFlood() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t sent() const { return sent_; }

 private:
  void Run(std::uint16_t port, int addresses, int perSecond) {
    constexpr std::size_t kSlots = 64;  // attempts one sender keeps going at once
    std::vector<ENetHost*> hosts;
    for (int i = 0; i < addresses; ++i) {
      ENetAddress self{};
      enet_address_set_host_ip(&self, ("127.0.0." + std::to_string(2 + i)).c_str());
      if (ENetHost* h = enet_host_create(&self, kSlots, kChannelCount, 0, 0)) hosts.push_back(h);
    }
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::size_t> next(hosts.size(), 0);
    while (!stop_ && !hosts.empty()) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      while (sent_ < std::uint64_t(elapsed * perSecond)) {
        const std::size_t h = sent_ % hosts.size();
        // The slot's earlier attempt is forgotten without a word, and a new one takes its place.
        enet_peer_reset(&hosts[h]->peers[next[h]]);
        next[h] = (next[h] + 1) % kSlots;
        enet_host_connect(hosts[h], &server, kChannelCount, 0);
        enet_host_flush(hosts[h]);
        ++sent_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (ENetHost* h : hosts) enet_host_destroy(h);
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

TEST(ConnectFlood, AnHonestPhoneConnectsWithinTwoSecondsWhileUnansweredConnectsPourIn) {
  LocalRelay relay{FastSettings()};
  ASSERT_TRUE(relay.running());
  ConnectFlood flood(relay.port(), 64, 4100);
  // Long enough for the flood to have filled every slot the server would give it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_GT(flood.sent(), 4000u) << "the flood did not run";

  Phone honest{"Ann"};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(honest.Connect(relay));
  const bool ready = PumpUntil({&honest}, [&] { return honest.session.isConnectedAndReady(); }, 5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(ready);
  EXPECT_LT(took.count(), 2000);
  // And it is served, not merely let in.
  honest.session.CreateRoom(CreateRoom{"during the flood", 4, 0, true, true});
  EXPECT_TRUE(PumpUntil({&honest}, [&] { return honest.session.inRoom(); }));
  EXPECT_TRUE(PumpUntil({&honest}, [&] { return relay.log().Contains("unanswered handshakes"); }));
}

}  // namespace
}  // namespace moto::net::nettest
