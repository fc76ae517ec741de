// The cluster's room directory on a redis-server of the benchmark's own (loopback, nothing
// persisted), and what a hand-over adds to a join.
//
// BM_DirectoryTurn/rooms: one directory turn of a server — its entry written with every room's
// name renewed, then the entries of three other servers of as many rooms read back and checked.
// Reported: turns per second, and rooms per second (a server of that many rooms, times turns).
// With step:1 only the write is timed, with step:2 only the read.
// BM_Join/cross: a phone in the lobby of one server joins a room; 0 is a room of its own server,
// 1 a room of another one (the hand-over: a reconnection and a second welcome). The time is from
// the join to the joined-room event; compare the two.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "platform/net/cluster_directory.h"
#include "platform/net/local_relay.h"
#include "tests/platform/net/cluster_support.h"
#include "tests/platform/net/net_test_support.h"

namespace moto::net {
namespace {

using clustertest::RedisServer;

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    path = std::filesystem::temp_directory_path() / ("moto-cluster-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

ServerEntry EntryOf(const std::string& address, int rooms) {
  ServerEntry e;
  e.address = address;
  e.online = {{nettest::kAppId, rooms * 3}};
  for (int i = 0; i < rooms; ++i)
    e.rooms.push_back(DirectoryRoom{std::string(nettest::kAppId) + "||eu",
                                    RoomInfo{"room " + address + " " + std::to_string(i), true, true, false, 3, 4}, 3,
                                    1000 + i, address});
  return e;
}

void BM_DirectoryTurn(benchmark::State& state) {
  Scratch dir;
  RedisServer redis(dir.path);
  if (!redis.ready()) return state.SkipWithError("redis-server is not available");
  RedisUrl url;
  ParseRedisUrl(redis.Url(), url, nullptr);
  const int rooms = int(state.range(0));
  // Three other servers with as many rooms each.
  for (int s = 0; s < 3; ++s) {
    const std::string other = "127.0.0.1:" + std::to_string(6000 + s);
    RedisDirectoryClient c(url, other, 60000);
    if (!c.Connect(nullptr) || !c.Write(EntryOf(other, rooms), nullptr)) return state.SkipWithError("cannot write");
  }
  RedisDirectoryClient self(url, "127.0.0.1:5055", 3000);
  if (!self.Connect(nullptr)) return state.SkipWithError("cannot connect");
  const ServerEntry mine = EntryOf("127.0.0.1:5055", rooms);
  DirectoryView view;
  std::vector<RejectedEntry> rejected;
  // 0: a whole turn; 1: the write alone; 2: the read alone.
  const int step = int(state.range(1));
  for (auto _ : state) {
    if ((step != 2 && !self.Write(mine, nullptr)) || (step != 1 && !self.Read(view, rejected, nullptr)))
      return state.SkipWithError("turn failed");
    benchmark::DoNotOptimize(view.rooms.size());
  }
  if (step != 1 && view.rooms.size() != std::size_t(3 * rooms)) state.SkipWithError("the other servers' rooms were not read");
  state.counters["turns/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rooms/s"] =
      benchmark::Counter(double(state.iterations()) * rooms, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectoryTurn)
    ->ArgsProduct({{10, 100, 1000}, {0, 1, 2}})
    ->ArgNames({"rooms", "step"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Join(benchmark::State& state) {
  Scratch dir;
  RedisServer redis(dir.path);
  if (!redis.ready()) return state.SkipWithError("redis-server is not available");
  auto settings = [&] {
    ServerSettings s = nettest::FastSettings();
    s.cluster = redis.Url();
    s.clusterRenewMs = 50;
    s.clusterTtlMs = 500;
    s.limits.maxConnectionsPerAddress = 4000;
    // Every player connects from this one address, all at once.
    s.limits.maxPendingPeers = 4000;
    s.limits.maxPendingPerAddress = 4000;
    s.limits.maxRoomsPerPeer = 100;
    return s;
  };
  LocalRelay a(settings()), b(settings());
  const bool cross = state.range(0) != 0;
  nettest::Phone host{"Host"};
  if (!host.Connect(a)) return state.SkipWithError("no host");
  nettest::PumpUntil({&host}, [&] { return host.session.isConnectedAndReady(); });
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh room for every round, listed on the joiner's server before the clock starts.
    const std::string name = "bench " + std::to_string(round++);
    if (host.session.inRoom()) {
      host.session.LeaveRoom(false);
      nettest::PumpUntil({&host}, [&] { return !host.session.inRoom() && host.session.isConnectedAndReady(); });
    }
    host.session.CreateRoom(CreateRoom{name, 4, 0, true, true});
    nettest::Phone joiner{"Guest"};
    joiner.Connect(cross ? b : a);
    nettest::PumpUntil({&host, &joiner}, [&] { return host.session.inRoom() && joiner.session.isConnectedAndReady(); });
    joiner.session.JoinLobby();
    const bool listed = nettest::PumpUntil({&host, &joiner}, [&] {
      for (const auto& r : joiner.rec.roomUpdates)
        if (r.name == name && !r.removedFromList) return true;
      return false;
    });
    if (!listed) return state.SkipWithError("the room was not listed");
    state.ResumeTiming();
    joiner.session.JoinRoom(name);
    joiner.session.Flush();
    // Only the joiner is pumped while timed, as a phone's loop would (a spin without pauses holds
    // loopback delivery back by milliseconds and measures that instead).
    while (!joiner.session.inRoom() && joiner.session.state() != ClientState::Disconnected) {
      joiner.session.Poll();
      joiner.session.Deliver(joiner.rec);
      joiner.session.Flush();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    state.PauseTiming();
    if (!joiner.session.inRoom()) return state.SkipWithError("the join failed");
    joiner.session.Disconnect();
    joiner.session.Flush();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Join)->Arg(0)->Arg(1)->Iterations(30)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace moto::net
