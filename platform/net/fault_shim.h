#pragma once

// Network faults for tests, without outside tools. Loss toward the client is dropped by ENet's
// receive hook on the client's host; everything else (loss toward the server, delay, jitter and
// reordering either way) needs the datagrams held and re-sent, which this small UDP forwarder does
// on its own thread between one client and the server. It never touches a World.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <enet/enet.h>

namespace moto::net {

struct FaultProfile {
  double loss = 0;      ///< share of datagrams dropped, 0..1
  int delayMs = 0;      ///< added one-way delay, ms
  int jitterMs = 0;     ///< the delay varies by up to this either way, ms
  double reorder = 0;   ///< share of datagrams held back long enough to be overtaken, 0..1
  bool Delays() const { return delayMs > 0 || jitterMs > 0 || reorder > 0; }
  bool operator==(const FaultProfile&) const = default;
  bool Any() const { return loss > 0 || Delays(); }
};

struct FaultSettings {
  FaultProfile toServer;  ///< client to server
  FaultProfile toClient;  ///< server to client
  std::uint64_t seed = 1;
  bool forceShim = false;  ///< forward through the shim even while no fault is set yet
  /// Whether the forwarder is needed (loss toward the client alone is done by the receive hook).
  bool NeedsShim() const { return forceShim || toServer.Any() || toClient.Delays(); }
  bool Any() const { return toServer.Any() || toClient.Any(); }
};

class FaultShim {
 public:
  /// Forwards between a client and `server`; faults can be changed while it runs.
  FaultShim(FaultSettings settings, ENetAddress server);
  ~FaultShim();
  FaultShim(const FaultShim&) = delete;
  FaultShim& operator=(const FaultShim&) = delete;

  bool Start(std::string* error);
  /// Loopback port the client sends to instead of the server's.
  std::uint16_t port() const { return frontPort_; }
  void SetSettings(const FaultSettings& settings);
  FaultSettings settings() const;

 private:
  struct Impl;
  void Loop();

  mutable std::mutex mutex_;
  FaultSettings settings_;
  ENetAddress server_;
  int front_ = -1;  // faces the client
  int back_ = -1;   // faces the server
  std::uint16_t frontPort_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace moto::net
