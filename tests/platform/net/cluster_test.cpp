// Several moto-server processes sharing one room directory in Redis: one lobby list on every
// phone, phones of different servers meeting in one room through a hand-over, names unique across
// servers, and a killed server's rooms leaving the lists while the others' rooms go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/net/cluster_directory.h"
#include "support/test_content.h"
#include "tests/platform/net/cluster_support.h"
#include "tests/platform/net/net_test_support.h"
#include "tests/platform/net/raw_peer.h"

namespace moto::net::nettest {
namespace {

using clustertest::FreePort;
using clustertest::Process;
using clustertest::RedisServer;

constexpr const char* kPassword = "s3cret-Pa55";

/// Redis and three servers on loopback, renewing often so that the test runs in seconds.
struct Cluster {
  test::TempDir dir;
  RedisServer redis{dir.path(), kPassword};
  std::vector<Process> servers;
  std::vector<std::string> addresses;

  bool Start(int count = 3, int ttlMs = 1000) {
    if (!redis.ready()) return false;
    const std::string config = (dir.path() / "server.json").string();
    std::ofstream(config) << R"({"clusterRenewMs": 100, "clusterTtlMs": )" << ttlMs
                          << R"(, "peerTimeoutMinMs": 1000, "peerTimeoutMaxMs": 2000})";
    for (int i = 0; i < count; ++i) {
      const std::uint16_t port = FreePort(SOCK_DGRAM);
      addresses.push_back("127.0.0.1:" + std::to_string(port));
      servers.emplace_back(MOTO_SERVER_PATH,
                           std::vector<std::string>{"--config", config, "--port", std::to_string(port), "--app-id",
                                                    kAppId, "--cluster", redis.Url()},
                           (dir.path() / ("server" + std::to_string(i) + ".log")).string());
    }
    return true;
  }
  std::string Logs() const {
    std::string all;
    for (std::size_t i = 0; i < servers.size(); ++i) all += "--- server " + std::to_string(i) + "\n" + servers[i].Log();
    return all;
  }
};

bool Connect(Phone& p, const std::string& address, const std::string& region = "eu") {
  ConnectSettings c;
  c.appId = kAppId;
  c.fixedRegion = region;
  c.serverAddress = address;
  // The server may still be binding its port: a refused first try is tried again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    p.session.Abandon();
    p.session.Connect(c);
    if (PumpUntil({&p}, [&] { return p.session.isConnectedAndReady(); }, 250)) return true;
  }
  return false;
}

bool InLobby(Phone& p, const std::string& address, const std::string& region = "eu") {
  if (!Connect(p, address, region)) return false;
  p.session.JoinLobby();
  return PumpUntil({&p}, [&] { return p.session.inLobby(); });
}

/// The rooms a phone's lobby shows now, from the updates it received.
std::set<std::string> Listed(const Phone& p) {
  std::map<std::string, bool> shown;
  for (const auto& r : p.rec.roomUpdates) shown[r.name] = !r.removedFromList;
  std::set<std::string> out;
  for (const auto& [name, on] : shown)
    if (on) out.insert(name);
  return out;
}

bool Create(Phone& p, const std::string& name) {
  p.session.CreateRoom(CreateRoom{name, 4, 0, true, true});
  return PumpUntil({&p}, [&] { return p.session.inRoom(); });
}

#define REQUIRE_CLUSTER(c)                                                              \
  if (!(c).redis.found()) GTEST_SKIP() << "redis-server is not installed";              \
  ASSERT_TRUE((c).Start()) << "redis-server did not start:\n" << (c).redis.Log()

TEST(Cluster, EveryPhoneSeesTheWholeRegionsRoomListAndNamesStayUniqueAcrossServers) {
  Cluster c;
  REQUIRE_CLUSTER(c);
  Phone hostA{"Ann"}, hostB{"Bob"}, hostC{"Cid"}, us{"Uma"};
  Phone lobbyA{"La"}, lobbyB{"Lb"}, lobbyC{"Lc"};
  ASSERT_TRUE(InLobby(lobbyA, c.addresses[0])) << c.Logs();
  ASSERT_TRUE(InLobby(lobbyB, c.addresses[1]));
  ASSERT_TRUE(InLobby(lobbyC, c.addresses[2]));
  ASSERT_TRUE(Connect(hostA, c.addresses[0]) && Create(hostA, "on A")) << c.Logs();
  ASSERT_TRUE(Connect(hostB, c.addresses[1]) && Create(hostB, "on B"));
  ASSERT_TRUE(Connect(hostC, c.addresses[2]) && Create(hostC, "on C"));
  ASSERT_TRUE(Connect(us, c.addresses[1], "us") && Create(us, "other region"));

  const std::set<std::string> region = {"on A", "on B", "on C"};
  Phones all = {&hostA, &hostB, &hostC, &us, &lobbyA, &lobbyB, &lobbyC};
  EXPECT_TRUE(PumpUntil(all, [&] {
    return Listed(lobbyA) == region && Listed(lobbyB) == region && Listed(lobbyC) == region;
  }, 5000)) << c.Logs();
  for (Phone* p : {&lobbyA, &lobbyB, &lobbyC}) EXPECT_EQ(Listed(*p), region) << p->session.nickName();

  // A late lobby member gets the whole list at once.
  Phone late{"Lee"};
  ASSERT_TRUE(InLobby(late, c.addresses[2]));
  EXPECT_EQ(Listed(late), region);

  // Every phone counts the players of all three servers.
  all.push_back(&late);
  EXPECT_TRUE(PumpUntil(all, [&] { return lobbyA.session.onlineCount() == 8 && lobbyC.session.onlineCount() == 8; },
                        5000))
      << lobbyA.session.onlineCount() << " " << lobbyC.session.onlineCount();

  // The name of a room on A is taken on C too, and in the lobby only: another region may use it.
  Phone twin{"Tim"}, far{"Fay"};
  ASSERT_TRUE(Connect(twin, c.addresses[2]));
  twin.session.CreateRoom(CreateRoom{"on A", 4, 0, true, true});
  ASSERT_TRUE(PumpUntil({&twin}, [&] { return twin.rec.Saw("CreateRoomFailed 1"); })) << c.Logs();
  EXPECT_FALSE(twin.session.inRoom());
  ASSERT_TRUE(Connect(far, c.addresses[2], "us"));
  EXPECT_TRUE(Create(far, "on A"));

  // Two servers asked for one new name at the same moment: exactly one gets it.
  Phone first{"F1"}, second{"F2"};
  ASSERT_TRUE(Connect(first, c.addresses[0]) && Connect(second, c.addresses[1]));
  first.session.CreateRoom(CreateRoom{"contested", 4, 0, true, true});
  second.session.CreateRoom(CreateRoom{"contested", 4, 0, true, true});
  PumpUntil({&first, &second}, [&] {
    return (first.session.inRoom() || first.rec.Saw("CreateRoomFailed 1")) &&
           (second.session.inRoom() || second.rec.Saw("CreateRoomFailed 1"));
  });
  EXPECT_NE(first.session.inRoom(), second.session.inRoom());

  // The directory's password never reaches a log line.
  EXPECT_EQ(c.Logs().find(kPassword), std::string::npos) << c.Logs();
  EXPECT_NE(c.Logs().find("cluster directory redis://:***@127.0.0.1"), std::string::npos) << c.Logs();
}

TEST(Cluster, PhonesOfDifferentServersMeetInOneRoomThroughAHandOver) {
  Cluster c;
  REQUIRE_CLUSTER(c);
  Phone host{"Ann"}, guest{"Bob"}, random{"Cid"};
  ASSERT_TRUE(Connect(host, c.addresses[0]) && Create(host, "race")) << c.Logs();
  ASSERT_TRUE(InLobby(guest, c.addresses[1]));
  guest.session.SetLocalProperties({{"bike", std::int64_t(3)}});
  Phones all = {&host, &guest, &random};
  ASSERT_TRUE(PumpUntil(all, [&] { return Listed(guest).count("race") == 1; }, 5000)) << c.Logs();

  const std::size_t before = guest.rec.events.size();
  guest.session.JoinRoom("race");
  ASSERT_TRUE(PumpUntil(all, [&] { return guest.session.inRoom() && host.session.PlayerList().size() == 2; }))
      << c.Logs();
  // The lobby sees the join only: no disconnection, no second welcome.
  EXPECT_EQ(std::vector<std::string>(guest.rec.events.begin() + long(before), guest.rec.events.end()),
            (std::vector<std::string>{"JoinedRoom"}));
  EXPECT_EQ(guest.session.stateName(), "Joined");
  EXPECT_EQ(guest.session.room().name, "race");
  const Player* bob = host.session.FindPlayer(guest.session.localActor());
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->nickName, "Bob");
  EXPECT_EQ(Describe(bob->customProperties), "{bike:3}") << "the properties came along";
  EXPECT_EQ(guest.session.masterActor(), host.session.localActor());
  // The old server let the guest go at once.
  EXPECT_TRUE(PumpUntil(all, [&] { return c.servers[1].Log().find("disconnection of peer") != std::string::npos; }));

  // Join random from the third server finds the only open room, on the first, once the third
  // server's view of the directory holds it (a renewal period at most).
  ASSERT_TRUE(InLobby(random, c.addresses[2]));
  ASSERT_TRUE(PumpUntil(all, [&] { return Listed(random).count("race") == 1; }, 5000));
  random.session.JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return random.session.inRoom() && host.session.PlayerList().size() == 3; }))
      << ::testing::PrintToString(random.rec.events) << ::testing::PrintToString(random.log) << c.Logs();
  EXPECT_EQ(random.session.room().name, "race");

  // Named calls from every phone arrive on every phone in one order; streams reach the others.
  const std::int64_t view = host.session.localActor() * kViewsPerActor + 1;
  ASSERT_EQ(host.session.AllocateViewIds(1), view);
  host.session.SendCreate(CreationInfo{0, view, 1, "Bike", {}, {}, 0, {}});
  for (int i = 0; i < 5; ++i)
    for (Phone* p : all) p->session.SendCall(view, "s1", {std::string(p->session.nickName()) + std::to_string(i)});
  ASSERT_TRUE(PumpUntil(all, [&] {
    return std::all_of(all.begin(), all.end(), [](Phone* p) { return p->rec.calls.size() == 15; });
  })) << c.Logs();
  for (Phone* p : all) {
    ASSERT_EQ(p->rec.calls.size(), host.rec.calls.size());
    for (std::size_t i = 0; i < host.rec.calls.size(); ++i) EXPECT_EQ(p->rec.calls[i], host.rec.calls[i]);
  }
  EXPECT_TRUE(PumpUntil(all, [&] {
    host.session.SendStream(view, {1.5f});
    return !guest.rec.streams.empty() && !random.rec.streams.empty();
  }));
  EXPECT_EQ(guest.rec.streams.front().sender, host.session.localActor());
}

TEST(Cluster, AHandOverToARoomThatFilledMeanwhileFailsBackToTheLobby) {
  Cluster c;
  REQUIRE_CLUSTER(c);
  Phone host{"Ann"}, guest{"Bob"}, rival{"Rex"};
  ASSERT_TRUE(Connect(host, c.addresses[0]));
  host.session.CreateRoom(CreateRoom{"pair", 2, 0, true, true});
  ASSERT_TRUE(PumpUntil({&host}, [&] { return host.session.inRoom(); }));
  ASSERT_TRUE(InLobby(guest, c.addresses[1]));
  Phones all = {&host, &guest, &rival};
  ASSERT_TRUE(PumpUntil(all, [&] { return Listed(guest).count("pair") == 1; }, 5000));
  // The room's last place goes to a phone of its own server before the guest arrives.
  ASSERT_TRUE(Connect(rival, c.addresses[0]));
  rival.session.JoinRoom("pair");
  guest.session.JoinRoom("pair");
  // The rival's join is handled at once; the guest's goes through its own server's directory view,
  // still showing a free place, and a reconnection.
  ASSERT_TRUE(PumpUntil(all, [&] { return guest.rec.Saw("JoinRoomFailed 3") || guest.session.inRoom(); })) << c.Logs();
  EXPECT_FALSE(guest.session.inRoom());
  EXPECT_TRUE(rival.session.inRoom());
  EXPECT_NE(c.servers[1].Log().find("handed over to " + c.addresses[0]), std::string::npos) << c.Logs();
  EXPECT_EQ(guest.session.stateName(), "JoinedLobby");
  PumpFor(all, 300);
  EXPECT_EQ(guest.rec.CountOf("JoinedLobby"), 1) << "back in the lobby without a second lobby event";
  EXPECT_EQ(guest.rec.CountOf("ConnectedToMaster"), 1);
  // The new server serves the same lobby: its list comes in and the phone can go on from there.
  EXPECT_TRUE(guest.session.JoinRandomRoom());
  EXPECT_TRUE(PumpUntil(all, [&] { return guest.rec.Saw("JoinRandomFailed 5"); }));
}

TEST(Cluster, AKilledServersRoomsLeaveEveryListAndTheOtherServersRoomsGoOn) {
  Cluster c;
  REQUIRE_CLUSTER(c);
  Phone host{"Ann"}, guest{"Bob"}, doomed{"Cid"}, watcher{"Wes"}, watcherB{"Wil"};
  ASSERT_TRUE(Connect(host, c.addresses[0]) && Create(host, "lives")) << c.Logs();
  ASSERT_TRUE(Connect(doomed, c.addresses[2]) && Create(doomed, "dies"));
  ASSERT_TRUE(InLobby(guest, c.addresses[1]));
  ASSERT_TRUE(InLobby(watcher, c.addresses[0]));
  ASSERT_TRUE(InLobby(watcherB, c.addresses[1]));
  Phones all = {&host, &guest, &doomed, &watcher, &watcherB};
  const std::set<std::string> both = {"lives", "dies"};
  ASSERT_TRUE(PumpUntil(all, [&] { return Listed(watcherB) == both && Listed(watcher) == both; }, 5000)) << c.Logs();
  guest.session.JoinRoom("lives");
  ASSERT_TRUE(PumpUntil(all, [&] { return guest.session.inRoom(); })) << c.Logs();

  c.servers[2].Stop(SIGKILL);
  // Its entry expires a second after its last renewal; a few seconds is the promise.
  const std::set<std::string> survivors = {"lives"};
  EXPECT_TRUE(PumpUntil(all, [&] { return Listed(watcher) == survivors && Listed(watcherB) == survivors; }, 5000))
      << c.Logs();
  EXPECT_EQ(Listed(watcher), survivors);
  EXPECT_EQ(Listed(watcherB), survivors);

  host.session.SendCall(1, "ping", {std::int64_t(7)});
  ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return guest.rec.calls.size() == 1 && host.rec.calls.size() == 1; }));
  EXPECT_EQ(guest.rec.calls[0].sender, host.session.localActor());

  // A name held by the dead server is free again once its reservation lapsed.
  Phone heir{"Hal"};
  ASSERT_TRUE(Connect(heir, c.addresses[1]));
  EXPECT_TRUE(Create(heir, "dies")) << c.Logs();
}

TEST(Cluster, TextFromTheWireThatIsNotANameIsRefusedAndTheServerServesOn) {
  Cluster c;
  if (!c.redis.found()) GTEST_SKIP() << "redis-server is not installed";
  ASSERT_TRUE(c.Start(1)) << c.redis.Log();
  Phone host{"Ann"};
  ASSERT_TRUE(Connect(host, c.addresses[0])) << c.Logs();
  const std::uint16_t port = std::uint16_t(std::stoi(c.addresses[0].substr(c.addresses[0].rfind(':') + 1)));
  // Each of these once reached the directory's JSON encoder, which threw on its thread.
  const struct {
    const char* name;
    Hello hello;
    CreateRoom create;
  } cases[] = {
      {"room name", Hello{kProtocolVersion, kAppId, "", "eu", "x"}, CreateRoom{"\xc3\x28", 4, 0, true, true}},
      {"region", Hello{kProtocolVersion, kAppId, "", "\xff", "x"}, CreateRoom{"r", 4, 0, true, true}},
      {"version", Hello{kProtocolVersion, kAppId, "1.\x80", "eu", "x"}, CreateRoom{"v", 4, 0, true, true}},
      {"room name with a line break", Hello{kProtocolVersion, kAppId, "", "eu", "x"}, CreateRoom{"a\nb", 4, 0, true, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    peer.Send(k.hello);
    peer.Send(k.create);
    EXPECT_TRUE(peer.WaitForDisconnect(2000));
    PumpFor({&host}, 300);  // a few of the directory's turns
    ASSERT_FALSE(c.servers[0].Exited()) << c.Logs();
  }
  EXPECT_TRUE(Create(host, "after")) << c.Logs();
  Phone watcher{"Wes"};
  ASSERT_TRUE(InLobby(watcher, c.addresses[0]));
  EXPECT_TRUE(PumpUntil({&host, &watcher}, [&] { return Listed(watcher).count("after") == 1; })) << c.Logs();
}

TEST(Cluster, AServerStoppedBySignalTakesItsRoomsOutAtOnce) {
  Cluster c;
  if (!c.redis.found()) GTEST_SKIP() << "redis-server is not installed";
  // Entries that would outlive the test: only the server's own withdrawal can clear the list.
  ASSERT_TRUE(c.Start(2, 60000)) << c.redis.Log();
  Phone host{"Ann"}, watcher{"Wes"};
  ASSERT_TRUE(Connect(host, c.addresses[1]) && Create(host, "leaves")) << c.Logs();
  ASSERT_TRUE(InLobby(watcher, c.addresses[0]));
  Phones all = {&host, &watcher};
  ASSERT_TRUE(PumpUntil(all, [&] { return Listed(watcher).count("leaves") == 1; }, 5000)) << c.Logs();
  EXPECT_EQ(c.servers[1].Stop(SIGTERM), 0);
  EXPECT_NE(c.servers[1].Log().find("stopping on SIGTERM"), std::string::npos) << c.Logs();
  EXPECT_TRUE(PumpUntil(all, [&] { return Listed(watcher).empty(); }, 5000)) << c.Logs();
  // Its room's name is free again at once too.
  Phone heir{"Hal"};
  ASSERT_TRUE(Connect(heir, c.addresses[0]));
  EXPECT_TRUE(Create(heir, "leaves")) << c.Logs();
}

TEST(Cluster, WithoutItsDirectoryAServerMakesNoRoomAndSaysWhyWithoutThePassword) {
  // A directory that does not answer: nothing listens on its port.
  ServerSettings s = FastSettings();
  s.cluster = "redis://:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(FreePort(SOCK_STREAM));
  s.clusterRenewMs = 50;
  s.clusterTtlMs = 200;
  LocalRelay relay(s);
  ASSERT_TRUE(relay.running()) << relay.error();
  Phone a{"Ann"};
  ASSERT_TRUE(ConnectAll(relay, {&a}));
  a.session.CreateRoom(CreateRoom{"r", 4, 0, true, true});
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.rec.Saw("CreateRoomFailed 6"); }));
  EXPECT_FALSE(a.session.inRoom());
  EXPECT_TRUE(PumpUntil({&a}, [&] { return relay.log().Contains("directory redis://:***@127.0.0.1:"); }));
  for (const auto& line : relay.log().Lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST(Cluster, APhoneGivenSeveralServersReachesOneThatAnswers) {
  LocalRelay live{FastSettings()};
  SessionOptions o = Phone::Options();
  o.timeoutMinMs = 200;
  o.timeoutMaxMs = 400;
  // Whichever the phone tries first, it ends on the live one.
  for (int attempt = 0; attempt < 4; ++attempt) {
    Phone p{"Ann", o};
    ConnectSettings c;
    c.appId = kAppId;
    c.fixedRegion = "eu";
    c.serverAddress = "127.0.0.1:" + std::to_string(FreePort(SOCK_DGRAM)) + ", " + live.address();
    ASSERT_TRUE(p.session.Connect(c));
    EXPECT_TRUE(PumpUntil({&p}, [&] { return p.session.isConnectedAndReady(); }, 3000))
        << ::testing::PrintToString(p.log);
    EXPECT_EQ(p.rec.CountOf("ConnectedToMaster"), 1);
    for (const std::string& e : p.rec.events) EXPECT_NE(e.rfind("Disconnected", 0), 0u) << e;
  }
}

TEST(ClusterDirectory, UrlsAreReadAndTheirPasswordsNeverShown) {
  struct Case {
    const char* url;
    bool ok;
    const char* redacted;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:6390", true, "redis://127.0.0.1:6390/0"},
      {"redis://dir.example", true, "redis://dir.example:6379/0"},
      {"redis://:pw@h:1/2", true, "redis://:***@h:1/2"},
      {"redis://moto:pw@h:1", true, "redis://moto:***@h:1/0"},
      {"redis://p@ss@h:7000", true, "redis://:***@h:7000/0"},
      {"http://h:1", false, ""},
      {"redis://:pw@h:99999", false, ""},
      {"redis://:pw@", false, ""},
      {"redis://h:1/x", false, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url);
    RedisUrl u;
    std::string error;
    ASSERT_EQ(ParseRedisUrl(k.url, u, &error), k.ok) << error;
    if (k.ok) {
      EXPECT_EQ(u.Redacted(), k.redacted);
    }
    EXPECT_EQ(error.find("pw"), std::string::npos) << error;
  }
}

TEST(ClusterDirectory, AnotherServersEntryIsCheckedLikeAnyOtherInput) {
  ServerEntry e;
  e.address = "127.0.0.1:5056";
  e.online = {{kAppId, 3}};
  e.rooms = {DirectoryRoom{"app||eu", RoomInfo{"race", true, true, false, 2, 4}, 2, 1000, e.address},
             DirectoryRoom{"app||eu", RoomInfo{"full", true, true, true, 4, 4}, 4, 1001, e.address}};
  std::string error;
  auto back = DecodeEntry(EncodeEntry(e), DirectoryLimits{}, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->rooms, e.rooms);
  EXPECT_EQ(back->online, e.online);

  struct Bad {
    const char* why;
    std::string text;
  };
  const std::string room = R"("lobby":"l","open":true,"visible":true,"max":4,"order":1)";
  const Bad bad[] = {
      {"not JSON", "{rooms"},
      {"not an object", "[]"},
      {"no address", R"({"online":{},"rooms":[]})"},
      {"negative count", R"({"address":"a:1","online":{"x":-1},"rooms":[]})"},
      {"rooms not a list", R"({"address":"a:1","online":{},"rooms":{}})"},
      {"more players than places",
       R"({"address":"a:1","online":{},"rooms":[{"name":"r","players":5,"slots":5,)" + room + "}]}"},
      {"fewer slots than players",
       R"({"address":"a:1","online":{},"rooms":[{"name":"r","players":2,"slots":1,)" + room + "}]}"},
      {"empty name", R"({"address":"a:1","online":{},"rooms":[{"name":"","players":1,"slots":1,)" + room + "}]}"},
      {"overlong name", R"({"address":"a:1","online":{},"rooms":[{"name":")" + std::string(65, 'n') +
                            R"(","players":1,"slots":1,)" + room + "}]}"},
      {"a flag of the wrong type",
       R"({"address":"a:1","online":{},"rooms":[{"name":"r","players":1,"slots":1,"lobby":"l","open":1,"visible":true,"max":4,"order":1}]})"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.why);
    EXPECT_FALSE(DecodeEntry(b.text, DirectoryLimits{}, &error));
  }
  DirectoryLimits small;
  small.maxEntryBytes = 10;
  EXPECT_FALSE(DecodeEntry(EncodeEntry(e), small, &error));
}

}  // namespace
}  // namespace moto::net::nettest
