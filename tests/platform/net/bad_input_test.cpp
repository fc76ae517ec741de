// A raw ENet peer sends what no well-behaved phone would; the server refuses it, drops it where
// that is the rule, and a room of other players goes on untouched.

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/platform/net/net_test_support.h"
#include "tests/platform/net/raw_peer.h"

namespace moto::net::nettest {
namespace {

// Sends a relay server messages and connections that break its rules, and checks that it refuses
// them while other players carry on. The main test walks a table: each row names how far a fresh
// peer gets first (connected, greeted or in the room), what it then sends, whether it is dropped
// and what the log must say. Ann and Bob share one room through all rows, and a call between them
// after each shows that the room still works. The other tests cover limits on connections per
// address, the time allowed for a hello, and the removal of lobbies without peers. Peers have to
// be serviced by hand, so the waits also keep the connections alive.
enum class Setup { Raw, Hello, InRoom };
// One row of the table. The actor passed to send is the peer's number in the room, and 0 unless
// setup is InRoom.
struct BadInput {
  const char* name;
  Setup setup;
  std::function<void(RawPeer&, std::int64_t actor)> send;
  bool dropped;     // the server disconnects the peer
  const char* log;  // what the server's log says about it
};

Bytes Garbage() { return {0xc1, 0xde, 0xad, 0xbe, 0xef}; }
Bytes Truncated() {
  // A valid call with its last four bytes cut off, so the decoder starts on a sound message and
  // runs out of input.
  Bytes b = Encode(ClientMessage{Call{1, "s1", {std::string("a chat line")}}});
  b.resize(b.size() > 4 ? b.size() - 4 : 0);  // no encoding is that short, but the compiler cannot know
  return b;
}

/// What a raw peer may send that no sound phone would, and what the server does about each.
std::vector<BadInput> BadInputs() {
  // Each setup takes the peer just far enough that the rule under test is the one that refuses it:
  // a long room name sent before the hello would be refused for its order, not its length. The log
  // text is only a part of the server's line, so it has to be particular to the rule.
  return {
      {"garbage bytes", Setup::Hello, [](RawPeer& p, std::int64_t) { p.Send(Garbage()); }, true, "malformed message"},
      {"truncated packet", Setup::Hello, [](RawPeer& p, std::int64_t) { p.Send(Truncated()); }, true, "malformed message"},
      {"empty packet", Setup::Raw, [](RawPeer& p, std::int64_t) { p.Send(Bytes{}); }, true, "malformed message (empty"},
      {"message before hello", Setup::Raw, [](RawPeer& p, std::int64_t) { p.Send(JoinLobby{}); }, true, "JoinLobby before hello"},
      {"second hello", Setup::Hello, [](RawPeer& p, std::int64_t) { p.Hello(); }, true, "second hello"},
      {"wrong protocol version", Setup::Raw,
       [](RawPeer& p, std::int64_t) { p.Send(Hello{kProtocolVersion + 1, kAppId, "", "eu", "x"}); }, true, "protocol version 2"},
      {"unknown application", Setup::Raw, [](RawPeer& p, std::int64_t) { p.Send(Hello{kProtocolVersion, "other", "", "eu", "x"}); },
       true, "unknown application"},
      {"oversized nick name", Setup::Raw,
       [](RawPeer& p, std::int64_t) { p.Send(Hello{kProtocolVersion, kAppId, "", "eu", std::string(200, 'n')}); }, true,
       "nick name of 200 bytes"},
      {"oversized room name", Setup::Hello,
       [](RawPeer& p, std::int64_t) { p.Send(CreateRoom{std::string(100, 'r'), 4, 0, true, true}); }, true, "room name of 100 bytes"},
      {"oversized property table", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(SetProperties{3, {{"big", std::string(1500, 'x')}}}); }, true, "property table larger"},
      {"another player's properties", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(SetProperties{1, {{"IsPlayerReady", true}}}); }, true,
       "wrote the properties of actor 1"},
      {"oversized call arguments", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Call{1, "s1", {std::string(1100, 'x')}}); }, true, "call arguments larger"},
      {"oversized message", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Call{1, "s1", {std::string(900, 'x'), std::string(900, 'y'), std::string(900, 'z'),
                                              std::string(900, 'w'), std::string(900, 'v')}}); },
       true, "too large"},
      {"creation in another actor's identities", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Create{{0, 1001, 1, "Bike", {}, {}, 0, {}}}); }, true, "outside actor"},
      {"stream for an object it does not own", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Stream{1001, {true}}); }, false, "dropped Stream"},
      {"oversized stream", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Stream{3001, {std::string(1300, 's')}}); }, true, "stream message of"},
      {"room name that is not UTF-8", Setup::Hello,
       [](RawPeer& p, std::int64_t) { p.Send(CreateRoom{"\xff\xfe", 4, 0, true, true}); }, true, "expected UTF-8 text"},
      {"region that is not UTF-8", Setup::Raw,
       [](RawPeer& p, std::int64_t) { p.Send(Hello{kProtocolVersion, kAppId, "", "e\xc3", "x"}); }, true,
       "expected UTF-8 text"},
      {"room name that forges a log line", Setup::Hello,
       [](RawPeer& p, std::int64_t) {
         // The line break would start a new log line that looks like the server's own, and the
         // escape character would reach a terminal. The expected text shows both written out as
         // visible characters, and the scan at the end of the test looks for either in raw form.
         p.Send(CreateRoom{"x\nrefused peer 1 (10.0.0.1:5): flood\x1b[2J", 4, 0, true, true});
       },
       true, "room name \"x\\nrefused peer 1 (10.0.0.1:5): flood\\x1b[2J\" holds a control character"},
      {"nick name with a control character", Setup::Hello,
       [](RawPeer& p, std::int64_t) { p.Send(SetNickName{"An\x07n"}); }, true, "holds a control character"},
      {"nick name that turns the text around", Setup::Raw,
       [](RawPeer& p, std::int64_t) { p.Send(Hello{kProtocolVersion, kAppId, "", "eu", "Ann\xe2\x80\xaenib"}); }, true,
       "nick name \"Ann\\u202enib\" holds an invisible character or a change of text direction"},
      {"room name of a space of no width", Setup::Hello,
       [](RawPeer& p, std::int64_t) { p.Send(CreateRoom{"\xe2\x80\x8b", 4, 0, true, true}); }, true,
       "room name \"\\u200b\" holds an invisible character"},
      {"creation at a position that is not a number", Setup::InRoom,
       [](RawPeer& p, std::int64_t actor) {
         // The identity lies in the sender's own range, so the position is the only thing left to
         // refuse.
         p.Send(Create{{0, actor * kViewsPerActor + 1, 1, "Bike", {std::nanf(""), 0, 0}, {}, 0, {}}});
       },
       true, "expected a finite number"},
      {"call with an infinite argument", Setup::InRoom,
       [](RawPeer& p, std::int64_t) { p.Send(Call{1, "s1", {std::numeric_limits<double>::infinity()}}); }, true,
       "plain value (finite"},
      {"flood", Setup::InRoom,
       [](RawPeer& p, std::int64_t) {
         // The calls are tiny and carry no arguments, so their number and not their size is what
         // the server objects to.
         for (int i = 0; i < 200; ++i) p.Send(Call{1, "spam", {}});
       },
       true, "flood"},
  };
}

TEST(BadInput, EachIsRefusedAndTheRoomOfOthersGoesOn) {
  LocalRelay relay{FastSettings()};
  ASSERT_TRUE(relay.running());
  Phone a{"Ann"}, b{"Bob"};
  Phones room{&a, &b};
  ASSERT_TRUE(ConnectAll(relay, room));
  a.session.CreateRoom(CreateRoom{"race", 4, 0, true, true});
  ASSERT_TRUE(PumpUntil(room, [&] { return a.session.inRoom(); }));
  b.session.JoinRoom("race");
  ASSERT_TRUE(PumpUntil(room, [&] { return b.session.inRoom(); }));
  // This is the only creation that may reach Bob, which the count of 1 at the end relies on.
  CreationInfo bike{0, a.session.AllocateViewIds(1), 1, "Bike", {}, {}, 0, {}};
  a.session.SendCreate(bike);

  // The relay, its log and the room are shared by all rows, and only the raw peer is new. A row
  // must therefore leave the room with Ann and Bob alone, or the player counts of later rows are
  // off.
  for (const BadInput& c : BadInputs()) {
    SCOPED_TRACE(c.name);
    RawPeer peer(relay.port());
    ASSERT_TRUE(peer.connected());
    if (c.setup != Setup::Raw) peer.Hello();
    std::int64_t actor = 0;
    if (c.setup == Setup::InRoom) {
      peer.Send(JoinRoom{"race"});
      actor = peer.WaitJoined(1000);
      // Without a place in the room the row would test another rule, so the whole test stops here.
      ASSERT_GT(actor, 0);
    }
    // The log keeps the lines of earlier rows, and several rows expect the same text, such as
    // "malformed message". Only a count that grows shows that this row was logged.
    const std::size_t before = relay.log().Count(c.log);
    c.send(peer, actor);
    // A peer that should be dropped gets up to 1500 ms for it, and the wait ends early when it
    // happens. For one that should stay, 200 ms without a disconnect is taken as proof.
    EXPECT_EQ(peer.WaitForDisconnect(c.dropped ? 1500 : 200), c.dropped);
    EXPECT_TRUE(PumpUntil(room, [&] { return relay.log().Count(c.log) > before; }, 1000));
    if (c.dropped) {
      bool told = false;
      // The reason must arrive before the connection closes, so it is searched among the messages
      // collected during the wait.
      for (const auto& m : peer.received) told |= std::holds_alternative<Refused>(m);
      EXPECT_TRUE(told) << "the peer is told why";
    }
    // The room of the others still works: a call goes round and nobody else left.
    const std::size_t calls = b.rec.calls.size();
    // The number of calls so far is sent along, and Bob must receive one more than he had, so a
    // leftover call from an earlier row cannot pass for this one.
    a.session.SendCall(1, "still", {std::int64_t(calls)});
    EXPECT_TRUE(PumpUntil(room, [&] { return b.rec.calls.size() > calls && b.rec.calls.back().method == "still"; }));
    EXPECT_TRUE(a.session.inRoom() && b.session.inRoom());
    // Ann and Bob make 2, and a peer that was not dropped is still in the room and makes 3. This
    // holds only if every row with dropped false uses InRoom.
    EXPECT_EQ(a.session.PlayerList().size(), 2u + (c.dropped ? 0u : 1u));
    if (!c.dropped) {
      peer.Send(LeaveRoom{false});
      // Waits until Ann sees the peer gone, so the next row starts from two players.
      PumpUntil(room, [&] { return a.session.PlayerList().size() == 2; });
    }
  }
  EXPECT_TRUE(b.rec.destroyed.empty()) << "nobody's objects were touched";
  EXPECT_EQ(b.rec.created.size(), 1u) << "no creation of a refused peer reached a phone";
  for (const auto& line : relay.log().Lines()) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    // A line that begins with this text could only come from the forged room name: the position 0
    // from rfind means the line starts with it.
    EXPECT_NE(line.rfind("refused peer 1 ", 0), 0u) << "a forged line: " << line;
  }
}

TEST(BadInput, ConnectionsFromOneAddressAreCapped) {
  ServerSettings s = FastSettings();
  s.limits.maxConnectionsPerAddress = 2;
  LocalRelay relay{s};
  RawPeer one(relay.port()), two(relay.port()), three(relay.port());
  EXPECT_TRUE(one.connected() && two.connected());
  // The third peer's connected() is not tested, since the limit may turn it away during the
  // handshake or just after.
  bool thirdDropped = false;
  // ENet answers the handshake only while each side is serviced, so all three keep being serviced.
  for (int i = 0; i < 100 && !thirdDropped; ++i) {
    one.WaitForDisconnect(2);
    two.WaitForDisconnect(2);
    thirdDropped = three.WaitForDisconnect(5);
  }
  EXPECT_TRUE(thirdDropped);
  // The two peers within the limit must still be connected after the third is turned away.
  EXPECT_FALSE(one.WaitForDisconnect(2) || two.WaitForDisconnect(2));
  EXPECT_TRUE(relay.log().Contains("more than 2 connections from that address"));
}

TEST(BadInput, PeersThatHaveNotSaidHelloAreCappedPerAddress) {
  ServerSettings s = FastSettings();
  s.limits.maxPendingPerAddress = 2;
  LocalRelay relay{s};
  RawPeer one(relay.port()), two(relay.port());
  ASSERT_TRUE(one.connected() && two.connected());
  // The budget is split into rounds of 4 ms with a wait of at most 1 ms for each peer, so 100
  // gives 25 rounds, or up to 50 ms for two peers. Taking turns keeps every connection answered.
  auto serviceAll = [&](std::vector<RawPeer*> peers, int ms) {
    for (int i = 0; i < ms / 4; ++i)
      for (RawPeer* p : peers) p->WaitForDisconnect(1);
  };
  serviceAll({&one, &two}, 100);
  // Connections count as peers before their hello; both must be known to the server before the
  // third one tries.
  ASSERT_EQ(relay.stats().peers.load(), 2u);
  // Two peers of this address have not said hello: a third is not kept, whether it is let go in
  // its handshake or refused once connected.
  RawPeer third(relay.port());
  third.Hello();
  serviceAll({&one, &two, &third}, 300);
  EXPECT_EQ(relay.stats().peers.load(), 2u);
  for (const auto& m : third.received) EXPECT_FALSE(std::holds_alternative<Welcome>(m));
  // Once one of them has said hello, the address may bring another.
  one.Hello();
  serviceAll({&one, &two}, 100);
  RawPeer fourth(relay.port());
  fourth.Hello();
  serviceAll({&one, &two, &fourth}, 200);
  // The two first peers and the fourth. The third was not kept, and one's hello freed a pending
  // place for the fourth.
  EXPECT_EQ(relay.stats().peers.load(), 3u);
  bool welcomed = false;
  for (const auto& m : fourth.received) welcomed |= std::holds_alternative<Welcome>(m);
  EXPECT_TRUE(welcomed);
}

TEST(BadInput, APeerThatDoesNotSayHelloInTimeIsLetGo) {
  ServerSettings s = FastSettings();
  s.limits.helloTimeoutMs = 300;
  LocalRelay relay{s};
  RawPeer silent(relay.port()), polite(relay.port());
  ASSERT_TRUE(silent.connected() && polite.connected());
  // Sent before the long wait on the silent peer, so it reaches the server within the 300 ms
  // limit.
  polite.Hello();
  EXPECT_TRUE(silent.WaitForDisconnect(1500));
  // Another 300 ms takes this peer past its own deadline too, which shows that the hello and not
  // luck kept it.
  EXPECT_FALSE(polite.WaitForDisconnect(300));
  EXPECT_TRUE(relay.log().Contains("no hello within 300 ms"));
}

TEST(BadInput, LobbiesOfVersionsNobodyUsesAnyMoreAreLetGo) {
  // Versions and regions are the peer's to choose: each new pair makes a lobby, which must not
  // outlive its last peer, whether that peer made a room in it or was refused.
  LocalRelay relay{FastSettings()};
  // Its lobby is the one that must remain when all the visitors have gone.
  RawPeer stays(relay.port());
  ASSERT_TRUE(stays.connected());
  stays.Hello();
  std::vector<std::unique_ptr<RawPeer>> visitors;
  for (int i = 0; i < 12; ++i) {
    auto& p = *visitors.emplace_back(std::make_unique<RawPeer>(relay.port()));
    ASSERT_TRUE(p.connected());
    // Version and region differ for every visitor, so each one opens a lobby of its own, and the
    // same room name can be used in all of them.
    p.Send(Hello{kProtocolVersion, kAppId, "v" + std::to_string(i), "r" + std::to_string(i), "raw"});
    // Twelve visitors fall into three groups of 4: those that only say hello, those that make a
    // room and those that are refused.
    if (i % 3 == 1) p.Send(CreateRoom{"race", 4, 60000, true, true});
    if (i % 3 == 2) p.Send(SetNickName{"An\x07n"});  // refused
  }
  auto serviceAll = [&](auto done) {
    // Every peer is serviced in each round, or the server would time out visitors that are meant
    // to stay. The 1000 rounds bound the wait if the numbers are never reached.
    for (int k = 0; k < 1000 && !done(); ++k) {
      stays.WaitForDisconnect(1);
      for (auto& v : visitors) v->WaitForDisconnect(1);
    }
    return done();
  };
  // The refused ones are gone at once, with their lobbies; the others' lobbies stay.
  EXPECT_TRUE(serviceAll([&] {
    // Of 12 visitors 4 were refused, so 8 and the one that stays make 9 peers, each in its own
    // lobby, with the 4 rooms of the second group.
    return relay.stats().peers.load() == 9u && relay.stats().lobbies.load() == 9u && relay.stats().rooms.load() == 4u;
  })) << relay.stats().peers.load() << " peers, " << relay.stats().lobbies.load() << " lobbies, "
      << relay.stats().rooms.load() << " rooms";
  visitors.clear();  // gone without a word: the server notices when they time out
  EXPECT_TRUE(serviceAll([&] { return relay.stats().lobbies.load() == 1u; })) << relay.stats().lobbies.load();
  EXPECT_EQ(relay.stats().rooms.load(), 0u);
  EXPECT_FALSE(stays.WaitForDisconnect(100));
  stays.Send(CreateRoom{"race", 4, 0, true, true});
  EXPECT_GT(stays.WaitJoined(1000), 0) << "the lobby that is still used works on";
}

}  // namespace
}  // namespace moto::net::nettest
