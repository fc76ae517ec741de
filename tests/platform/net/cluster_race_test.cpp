// The whole game across a cluster: eight phones of two `moto online` runs spread over three
// servers race in two rooms on two of them, and a third server killed during the races takes its
// own room off the lists while both races go on to their results.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "support/test_content.h"
#include "tests/platform/net/cluster_support.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net::nettest {
namespace {

using clustertest::FreePort;
using clustertest::Process;
using clustertest::RedisServer;

std::string DeployedAppId() {
  std::ifstream in(std::string(MOTO_CONTENT_DIR) + "/settings/online.json");
  return nlohmann::json::parse(in, nullptr, false).value("applicationId", "");
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Listed(const Phone& p, const std::string& name) {
  bool on = false;
  for (const auto& r : p.rec.roomUpdates)
    if (r.name == name) on = !r.removedFromList;
  return on;
}

/// Three servers of one cluster sharing a Redis directory, each with its own log.
class ClusterRace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!redis.found()) GTEST_SKIP() << "redis-server is not installed";
    ASSERT_TRUE(redis.ready()) << redis.Log();
    app = DeployedAppId();
    ASSERT_FALSE(app.empty());
    const std::string config = (dir.path() / "server.json").string();
    std::ofstream(config) << R"({"clusterRenewMs": 200, "clusterTtlMs": 1500})";
    for (int i = 0; i < 3; ++i) {
      const std::uint16_t port = FreePort(SOCK_DGRAM);
      address.push_back("127.0.0.1:" + std::to_string(port));
      servers.emplace_back(MOTO_SERVER_PATH,
                           std::vector<std::string>{"--config", config, "--port", std::to_string(port), "--app-id",
                                                    app, "--cluster", redis.Url()},
                           (dir.path() / ("server" + std::to_string(i) + ".log")).string());
    }
  }

  std::string Logs() {
    std::string all;
    for (std::size_t i = 0; i < servers.size(); ++i) all += "--- server " + std::to_string(i) + "\n" + servers[i].Log();
    return all;
  }

  /// Connects the phone to the server at `at`, trying again while the server is still starting.
  bool Connect(Phone& p, const std::string& at) {
    ConnectSettings c;
    c.appId = app;
    c.fixedRegion = "eu";
    c.serverAddress = at;
    for (int attempt = 0; attempt < 20; ++attempt) {
      p.session.Abandon();
      p.session.Connect(c);
      if (PumpUntil({&p}, [&] { return p.session.isConnectedAndReady(); }, 250)) return true;
    }
    return false;
  }

  /// A `moto online` run of four phones whose servers are taken in the order given.
  Process StartRun(const char* seed, const std::vector<std::size_t>& order, const char* file) {
    std::string spread;
    for (std::size_t i : order) spread += (spread.empty() ? "" : ",") + address[i];
    return Process(MOTO_PATH, {"online", "--players", "4", "--seed", seed, "--server", spread},
                   (dir.path() / file).string());
  }

  std::string Output(const char* file) { return ReadFile(dir.path() / file); }

  test::TempDir dir;
  RedisServer redis{dir.path()};
  std::string app;
  std::vector<Process> servers;
  std::vector<std::string> address;
};

/// Every phone of a run reaches a result. Which one each shows is its own copies' order at the
/// line: in a close finish the phones may disagree, and then none of them shows "You Win".
void ExpectFourPhonesWithResults(const std::string& out) {
  EXPECT_NE(out.find("4 phone(s)"), std::string::npos) << out;
  std::size_t results = 0;
  for (std::size_t at = out.find("): result "); at != std::string::npos; at = out.find("): result ", at + 1)) ++results;
  EXPECT_EQ(results, 4u) << out;
}

TEST_F(ClusterRace, EightPhonesOnThreeServersRaceToResultsWhileAKilledServersRoomLeavesTheLists) {
  // A room on the server that will be killed, and a lobby member on another one watching it.
  Phone doomed{"Doomed"}, watcher{"Watcher"};
  ASSERT_TRUE(Connect(doomed, address[1])) << Logs();
  doomed.session.CreateRoom(CreateRoom{"on the doomed server", 4, 0, true, true});
  ASSERT_TRUE(Connect(watcher, address[0]));
  watcher.session.JoinLobby();
  Phones ours = {&doomed, &watcher};
  ASSERT_TRUE(PumpUntil(ours, [&] { return Listed(watcher, "on the doomed server"); }, 5000)) << Logs();

  // Two runs of four phones each, every run spread over the three servers in turn: run 1's room
  // is made on the first server, run 2's on the third; the second server's phones are handed over.
  Process run1 = StartRun("1", {0, 1, 2}, "run1.txt");
  PumpFor(ours, 3000);
  Process run2 = StartRun("2", {2, 1, 0}, "run2.txt");
  auto racing = [&](const char* file) { return Output(file).find("standings") != std::string::npos; };
  ASSERT_TRUE(PumpUntil(ours, [&] { return racing("run1.txt") && racing("run2.txt"); }, 120000))
      << Output("run1.txt") << Output("run2.txt") << Logs();

  servers[1].Stop(SIGKILL);
  EXPECT_TRUE(PumpUntil(ours, [&] { return !Listed(watcher, "on the doomed server"); }, 5000)) << Logs();

  std::optional<int> done1, done2;
  PumpUntil(ours, [&] {
    if (!done1) done1 = run1.Exited();
    if (!done2) done2 = run2.Exited();
    return done1 && done2;
  }, 200000);
  const std::string out1 = Output("run1.txt"), out2 = Output("run2.txt");
  EXPECT_EQ(done1, 0) << out1 << Logs();
  EXPECT_EQ(done2, 0) << out2 << Logs();
  ExpectFourPhonesWithResults(out1);
  ExpectFourPhonesWithResults(out2);
  const std::string all = Logs();
  EXPECT_NE(servers[0].Log().find("room created \"Race 1\""), std::string::npos) << all;
  EXPECT_NE(servers[2].Log().find("room created \"Race 2\""), std::string::npos) << all;
  EXPECT_NE(all.find("handed over to " + address[0] + " for room \"Race 1\""), std::string::npos) << all;
  EXPECT_NE(all.find("handed over to " + address[2] + " for room \"Race 2\""), std::string::npos) << all;
}

}  // namespace
}  // namespace moto::net::nettest
