// Relay throughput and latency on loopback: rooms of four players, every player streaming its
// object's state at a fixed rate. The server runs in a child process so that its CPU time and
// memory are its own; the players are client sessions on two threads in this process, plus one
// room of four probes pumped without pause whose stream items carry their send time.
//
// Reported per run: messages relayed per second (copies delivered to players), p50/p99 of the
// send-to-receive time of the probes, server CPU as a share of one core, CPU seconds per million
// relayed messages, the share of a core one room costs, and server memory per room.

// g++ 12 at -O3 reports strings inside variants and small structs as maybe-uninitialised here
// (a known false positive of its inliner); the code reads nothing before writing it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/net/client_session.h"
#include "platform/net/relay_server.h"

namespace moto::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kApp = "bench-app";

struct ServerProcess {
  pid_t pid = -1;
  int stopWrite = -1;
  std::uint16_t port = 0;
};

/// Forks a relay server; it serves until the pipe to it closes.
ServerProcess StartServer(int maxConnections, int batchMicros) {
  int portPipe[2], stopPipe[2];
  if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(portPipe[0]);
    close(stopPipe[1]);
    ServerSettings s;
    s.port = 0;
    s.appIds = {kApp};
    s.logToStderr = false;
    s.limits.maxConnectionsPerAddress = 4000;
    // Every player connects from this one address, all at once.
    s.limits.maxPendingPeers = 4000;
    s.limits.maxPendingPerAddress = 4000;
    s.limits.maxRoomsPerPeer = 4;
    s.limits.messagesPerSecond = 1000;
    s.limits.messageBurst = 2000;
    s.limits.maxRooms = 4000;
    s.limits.maxConnections = maxConnections;
    s.batchMicros = batchMicros;
    ServerLog log(false);
    RelayServer server(s, log);
    std::string error;
    if (!server.Start(&error)) _exit(1);
    std::uint16_t port = server.port();
    if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
    pollfd stop{stopPipe[0], POLLIN, 0};
    for (;;) {
      server.Service(1);
      if (poll(&stop, 1, 0) > 0) break;
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(stopPipe[0]);
  ServerProcess p;
  p.pid = pid;
  p.stopWrite = stopPipe[1];
  if (read(portPipe[0], &p.port, sizeof p.port) != sizeof p.port) std::abort();
  close(portPipe[0]);
  return p;
}

void StopServer(ServerProcess& p) {
  close(p.stopWrite);
  int status = 0;
  waitpid(p.pid, &status, 0);
}

/// Server CPU seconds (user + system) so far.
double ServerCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string f;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) stime = std::stoll(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

/// Server resident memory, KB.
long ServerRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Counter : SessionListener {
  std::uint64_t received = 0;
  std::vector<double>* latenciesUs = nullptr;
  void OnStream(const StreamRelayed& s) override {
    ++received;
    if (latenciesUs && !s.values.empty())
      if (auto* ts = std::get_if<std::int64_t>(&s.values[0])) {
        const auto now = Clock::now().time_since_epoch().count();
        latenciesUs->push_back(double(now - *ts) / 1000.0);
      }
  }
};

struct Player {
  std::unique_ptr<ClientSession> session;
  Counter counter;
  std::uint64_t sent = 0;
  std::int64_t view = 0;
  Clock::time_point nextSend;
};

ValueList PoseItems() {
  // A pose stream: time stamp, position, rotation, velocity.
  ValueList v{std::int64_t(Clock::now().time_since_epoch().count())};
  for (int i = 0; i < 10; ++i) v.push_back(float(i) * 0.5f);
  return v;
}

void PumpAll(std::vector<Player>& players) {
  for (auto& p : players) {
    p.session->Poll();
    p.session->Deliver(p.counter);
    p.session->Flush();
  }
}

template <class Done>
bool PumpUntil(std::vector<Player>& players, Done done, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    PumpAll(players);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

/// Connects the players, puts them in rooms of four and gives each an object of its own.
bool Assemble(std::vector<Player>& players, std::uint16_t port, const std::string& prefix) {
  ConnectSettings c;
  c.appId = kApp;
  c.fixedRegion = "eu";
  c.serverAddress = "127.0.0.1:" + std::to_string(port);
  SessionOptions o;
  o.timeoutMinMs = 10000;
  o.timeoutMaxMs = 30000;
  for (auto& p : players) {
    p.session = std::make_unique<ClientSession>(o);
    if (!p.session->Connect(c)) return false;
  }
  auto all = [&](auto pred) {
    return [&players, pred] {
      for (auto& p : players)
        if (!pred(p)) return false;
      return true;
    };
  };
  if (!PumpUntil(players, all([](Player& p) { return p.session->isConnectedAndReady(); }), 60)) return false;
  for (std::size_t i = 0; i < players.size(); i += 4) {
    CreateRoom r;
    r.name = prefix + std::to_string(i / 4);
    r.maxPlayers = 4;
    players[i].session->CreateRoom(r);
  }
  auto leadersIn = [&] {
    for (std::size_t i = 0; i < players.size(); i += 4)
      if (!players[i].session->inRoom()) return false;
    return true;
  };
  if (!PumpUntil(players, leadersIn, 60)) return false;
  for (std::size_t i = 0; i < players.size(); ++i)
    if (i % 4) players[i].session->JoinRoom(prefix + std::to_string(i / 4));
  if (!PumpUntil(players, all([](Player& p) { return p.session->inRoom(); }), 60)) return false;
  for (auto& p : players) {
    p.view = p.session->AllocateViewIds(1);
    p.session->SendCreate(CreationInfo{0, p.view, 1, "Bike", {}, {}, 0, {}});
  }
  PumpUntil(players, [] { return false; }, 1);
  return true;
}

/// Streams at `rateHz` until `stop`; spreads each player's sends over the period.
void Stream(std::vector<Player>& players, double rateHz, const std::atomic<bool>& stop, bool tight) {
  const auto period = std::chrono::nanoseconds(std::int64_t(1e9 / rateHz));
  const auto start = Clock::now();
  for (std::size_t i = 0; i < players.size(); ++i)
    players[i].nextSend = start + period * std::int64_t(i) / std::int64_t(players.size());
  while (!stop.load(std::memory_order_relaxed)) {
    const auto now = Clock::now();
    for (auto& p : players) {
      if (now >= p.nextSend) {
        p.session->SendStream(p.view, PoseItems());
        ++p.sent;
        p.nextSend += period;
      }
      p.session->Poll();
      p.session->Deliver(p.counter);
      p.session->Flush();
    }
    if (!tight) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

/// The players of one run: load players in two halves (one thread each) and a room of probes.
struct Field {
  std::vector<Player> halfA, halfB, probes;
  std::vector<double> latencies;  ///< the probes' send-to-receive times, µs

  template <class Each>
  void ForEachPlayer(Each each) {
    for (auto* v : {&halfA, &halfB, &probes})
      for (auto& p : *v) each(p);
  }
  // The counters are read from other threads; the small race only blurs the window's edges.
  std::uint64_t Received() {
    std::uint64_t n = 0;
    ForEachPlayer([&](Player& p) { n += p.counter.received; });
    return n;
  }
  std::uint64_t Sent() {
    std::uint64_t n = 0;
    ForEachPlayer([&](Player& p) { n += p.sent; });
    return n;
  }
};

/// Connects all players and seats them in rooms of four; false when any could not be seated.
bool AssembleField(Field& field, int players, std::uint16_t port) {
  const int loadPlayers = players - 4;
  field.halfA.resize(std::size_t(loadPlayers / 8 * 4));
  field.halfB.resize(std::size_t(loadPlayers - loadPlayers / 8 * 4));
  field.probes.resize(4);
  field.latencies.reserve(1 << 20);
  for (auto& p : field.probes) p.counter.latenciesUs = &field.latencies;
  bool okA = false, okB = false;
  std::thread ta([&] { okA = Assemble(field.halfA, port, "a"); });
  std::thread tb([&] { okB = Assemble(field.halfB, port, "b"); });
  ta.join();
  tb.join();
  return okA && okB && Assemble(field.probes, port, "probe");
}

/// What one measuring window saw.
struct Window {
  std::uint64_t sent = 0, received = 0;
  double serverCpuSeconds = 0, seconds = 0;
  long rssKb = 0;
};

/// Streams from every player, warms up, then measures a window of three seconds.
Window MeasureWindow(Field& field, double rateHz, const ServerProcess& server) {
  std::atomic<bool> stop{false};
  std::thread la([&] { Stream(field.halfA, rateHz, stop, false); });
  std::thread lb([&] { Stream(field.halfB, rateHz, stop, false); });
  std::thread lp([&] { Stream(field.probes, rateHz, stop, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  field.latencies.clear();
  const std::uint64_t s0 = field.Sent();
  const std::uint64_t r0 = field.Received();
  const double cpu0 = ServerCpuSeconds(server.pid);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Window w;
  w.received = field.Received() - r0;
  w.sent = field.Sent() - s0;
  w.serverCpuSeconds = ServerCpuSeconds(server.pid) - cpu0;
  w.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  w.rssKb = ServerRssKb(server.pid);
  stop = true;
  la.join();
  lb.join();
  lp.join();
  return w;
}

/// The window's figures as counters and as one line of text.
void Report(benchmark::State& state, const Window& w, const std::vector<double>& latencies, long rssEmpty, int batch) {
  const int players = int(state.range(0));
  const double rateHz = double(state.range(1));
  const int rooms = players / 4;
  const double relayedPerSec = double(w.received) / w.seconds;
  const double offeredPerSec = players * rateHz * 3;
  const double sentCopiesPerSec = double(w.sent) * 3 / w.seconds;
  const double cpuShare = w.serverCpuSeconds / w.seconds;
  const double cpuPerMillion = relayedPerSec > 0 ? cpuShare / relayedPerSec * 1e6 : 0;
  const double p50 = Percentile(latencies, 0.50), p99 = Percentile(latencies, 0.99);
  const double rssPerRoom = double(w.rssKb - rssEmpty) / rooms;
  state.counters["relayed_per_s"] = relayedPerSec;
  state.counters["offered_per_s"] = offeredPerSec;
  state.counters["sent_copies_per_s"] = sentCopiesPerSec;
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["server_core_pct"] = cpuShare * 100;
  state.counters["cpu_s_per_M"] = cpuPerMillion;
  state.counters["room_core_pct"] = cpuShare * 100 / rooms;
  state.counters["rss_KB_per_room"] = rssPerRoom;
  std::printf(
      "relay: %d players (%d rooms) at %.0f Hz, batch %d us: %.0f relayed/s (offered %.0f, sent %.0f), p50 %.0f us, p99 %.0f us, "
      "server %.1f%% of a core, %.2f CPU s per million, %.4f%% of a core per room, %.1f KB per room\n",
      players, rooms, rateHz, batch, relayedPerSec, offeredPerSec, sentCopiesPerSec, p50, p99, cpuShare * 100,
      cpuPerMillion, cpuShare * 100 / rooms, rssPerRoom);
}

void BM_RelayRoomsOfFour(benchmark::State& state) {
  const int players = int(state.range(0));
  const double rateHz = double(state.range(1));
  const int batch = int(state.range(2));
  ServerProcess server = StartServer(std::min(4095, players + 64), batch);
  const long rssEmpty = ServerRssKb(server.pid);
  Field field;
  if (!AssembleField(field, players, server.port)) {
    state.SkipWithError("players could not be assembled");
    StopServer(server);
    return;
  }
  for (auto _ : state) Report(state, MeasureWindow(field, rateHz, server), field.latencies, rssEmpty, batch);
  field.ForEachPlayer([](Player& p) { p.session->Abandon(); });
  StopServer(server);
}

BENCHMARK(BM_RelayRoomsOfFour)
    ->ArgNames({"players", "hz", "batch_us"})
    ->Args({100, 20, 0})
    ->Args({500, 20, 0})
    ->Args({1400, 20, 0})  // about half the players that saturate the server (2,500 at 60 Hz)
    ->Args({2500, 20, 0})
    ->Args({2500, 30, 0})  // half of the messages a second that saturate it
    ->Args({2500, 60, 0})
    ->Args({2500, 20, 300})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace moto::net
