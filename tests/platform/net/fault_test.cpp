// The service's flows under bad network conditions, made by the transport's fault injection.

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/enet_util.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {
namespace {

struct Condition {
  const char* name;
  FaultSettings faults;
};

void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }

FaultSettings Both(FaultProfile f) {
  FaultSettings s;
  s.toServer = f;
  s.toClient = f;
  return s;
}

FaultSettings TowardPhones(FaultProfile f) {
  FaultSettings s;
  s.toClient = f;
  return s;
}

SessionOptions Patient() {
  // Bad conditions must not look like a dead phone: ENet gets its usual patience here.
  SessionOptions o;
  o.timeoutMinMs = 10000;
  o.timeoutMaxMs = 30000;
  o.faults.forceShim = true;
  return o;
}

class Faults : public ::testing::TestWithParam<Condition> {};

TEST_P(Faults, CallsArriveOnceInOrderNobodyLeavesAndStreamsConverge) {
  ServerSettings settings = FastSettings();
  settings.peerTimeoutMinMs = 10000;
  settings.peerTimeoutMaxMs = 30000;
  LocalRelay relay{settings};
  Phone a{"Ann", Patient()}, b{"Bob", Patient()}, c{"Cid", Patient()};
  Phones all{&a, &b, &c};
  for (Phone* p : all) p->session.SetFaults(FaultSettings{{}, {}, 1, true});
  ASSERT_TRUE(ConnectAll(relay, all));
  a.session.CreateRoom(CreateRoom{"bad weather", 4, 0, true, true});
  ASSERT_TRUE(PumpUntil(all, [&] { return a.session.inRoom(); }));
  for (Phone* p : {&b, &c}) {
    p->session.JoinRoom("bad weather");
    ASSERT_TRUE(PumpUntil(all, [&] { return p->session.inRoom(); }));
  }
  CreationInfo bike{0, b.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}};
  b.session.SendCreate(bike);
  ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.created.size() == 1 && c.rec.created.size() == 1; }));

  std::uint64_t seed = 7;
  for (Phone* p : all) {
    FaultSettings f = GetParam().faults;
    f.seed = seed++;
    f.forceShim = true;
    p->session.SetFaults(f);
  }

  // Everyone chats while the bike's owner streams at 20 Hz.
  constexpr int kCallsEach = 25;
  float sent = 0;
  for (int step = 0; step < kCallsEach; ++step) {
    for (Phone* p : all) p->session.SendCall(1, "s1", {std::string(p->session.nickName()), std::int64_t(step)});
    sent += 1;
    b.session.SendStream(bike.viewId, {sent});
    PumpFor(all, 50);
  }
  // Reliable delivery backs off after each loss: an unlucky call can take several seconds under
  // this much loss, and every later call waits behind it to keep the order. The bound only
  // guards against a hang.
  ASSERT_TRUE(PumpUntil(all, [&] {
    for (Phone* p : all)
      if (p->rec.calls.size() < 3 * kCallsEach) return false;
    return true;
  }, 40000));

  for (Phone* p : all) {
    SCOPED_TRACE(p->session.nickName());
    EXPECT_EQ(p->rec.calls.size(), std::size_t(3 * kCallsEach)) << "each call exactly once";
    EXPECT_EQ(p->rec.calls, a.rec.calls) << "the same order on every phone";
    EXPECT_TRUE(p->session.inRoom());
    EXPECT_EQ(p->session.PlayerList().size(), 3u);
  }
  std::map<std::int64_t, std::int64_t> next;
  for (const CallRelayed& call : a.rec.calls) EXPECT_EQ(std::get<std::int64_t>(call.args[1]), next[call.sender]++);

  // Once the weather clears, the copies catch up with the owner within a second.
  for (Phone* p : all) p->session.SetFaults(FaultSettings{{}, {}, 1, true});
  const float last = sent;
  bool converged = false;
  for (int tick = 0; tick < 20 && !converged; ++tick) {
    b.session.SendStream(bike.viewId, {last});
    PumpFor(all, 50);
    converged = !a.rec.streams.empty() && !c.rec.streams.empty() &&
                a.rec.streams.back().values == ValueList{last} && c.rec.streams.back().values == ValueList{last};
  }
  EXPECT_TRUE(converged);
  EXPECT_EQ(relay.stats().refused.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, Faults,
    ::testing::Values(Condition{"loss20_delay100_reorder4", Both({0.20, 100, 0, 0.04})},
                      Condition{"loss30_towardPhonesOnly", TowardPhones({0.30, 0, 0, 0})},
                      Condition{"delay60_jitter40", Both({0.0, 60, 40, 0.0})}),
    [](const ::testing::TestParamInfo<Condition>& i) { return std::string(i.param.name); });

/// Two ENet hosts on loopback, a server and a phone; while `outage` holds, nothing reaches the
/// phone.
struct OutageLink {
  OutageLink() {
    EnsureEnet();
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    server = enet_host_create(&a, 1, kChannelCount, 0, 0);
    phone = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    a.port = server->address.port;
    ENetPeer* toServer = enet_host_connect(phone, &a, kChannelCount, 0);
    toServer->data = this;
    enet_peer_timeout(toServer, 0, 10000, 30000);
    phone->intercept = [](ENetHost* h, ENetEvent*) { return static_cast<OutageLink*>(h->peers[0].data)->outage ? 1 : 0; };
    Service(2000, [&] { return toPhone && toServer->state == ENET_PEER_STATE_CONNECTED; });
  }
  ~OutageLink() {
    enet_host_destroy(phone);
    enet_host_destroy(server);
  }
  /// Services both hosts, the server's waiting messages kept as the relay keeps them, until
  /// `done` or `ms` have passed; true when `done`.
  bool Service(int ms, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (toPhone) KeepRetriesFrequent(toPhone);
      ENetEvent ev;
      while (enet_host_service(server, &ev, 0) > 0)
        if (ev.type == ENET_EVENT_TYPE_CONNECT) toPhone = ev.peer;
      while (enet_host_service(phone, &ev, 0) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) ++received, enet_packet_destroy(ev.packet);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  ENetHost* server = nullptr;
  ENetHost* phone = nullptr;
  ENetPeer* toPhone = nullptr;  // the server's side of the connection
  bool outage = false;
  int received = 0;
};

TEST(ReliableRetries, AMessageSentIntoAnOutageIsTriedEveryHalfSecondAndArrivesSoonAfterIt) {
  OutageLink link;
  ASSERT_NE(link.toPhone, nullptr);
  // As over a mobile link measured at 400 ms round trip: ENet's first wait is then 500 ms, and
  // doubled after each miss its tries would fall 0.5, 1.5, 3.5 and 7.5 s after the message.
  link.toPhone->roundTripTime = 400;
  link.toPhone->roundTripTimeVariance = 25;
  link.outage = true;
  const std::uint8_t byte = 7;
  enet_peer_send(link.toPhone, kReliableChannel, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
  link.Service(4000, [] { return false; });
  int tries = 0;  // of the message; ENet's keep-alive may wait beside it
  for (ENetListIterator it = enet_list_begin(&link.toPhone->sentReliableCommands);
       it != enet_list_end(&link.toPhone->sentReliableCommands); it = enet_list_next(it)) {
    const auto* waiting = reinterpret_cast<const ENetOutgoingCommand*>(it);
    if ((waiting->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
      tries = waiting->sendAttempts;
  }
  EXPECT_GE(tries, 7) << "a try at least every half second through the outage";
  link.outage = false;
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(link.Service(3000, [&] { return link.received > 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::milliseconds(800));
  EXPECT_EQ(link.toPhone->state, ENET_PEER_STATE_CONNECTED);
}

}  // namespace
}  // namespace moto::net::nettest
