#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/server_log.h"
#include "platform/net/server_settings.h"

namespace moto::net {

/// Counters a benchmark or test reads while the server runs on another thread.
struct ServerStats {
  std::atomic<std::uint64_t> received{0};   ///< messages accepted from peers
  std::atomic<std::uint64_t> relayed{0};    ///< copies of calls and streams sent to players
  std::atomic<std::uint64_t> refused{0};    ///< peers refused and disconnected
  std::atomic<std::uint64_t> dropped{0};    ///< messages dropped without disconnecting
  std::atomic<std::uint64_t> peers{0};      ///< connected peers now
  std::atomic<std::uint64_t> rooms{0};      ///< live rooms now
  std::atomic<std::uint64_t> lobbies{0};    ///< lobbies held now (one per application, version and region in use)
};

/// The room relay: lobbies per application, version and region; rooms with actor numbers, the
/// master client, custom properties and cached creations; named calls and state streams relayed
/// with the true sender. It is driven by Service() on whichever one thread owns it.
class RelayServer {
 public:
  RelayServer(ServerSettings settings, ServerLog& log);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  /// Binds the socket. On failure returns false with the reason in `error`.
  bool Start(std::string* error);
  /// The bound port (the one picked when the settings asked for 0).
  std::uint16_t port() const;
  /// Waits up to `timeoutMs` for traffic, handles everything that arrived, runs the timers.
  void Service(int timeoutMs);
  /// Serves until `stop` becomes true, then disconnects every peer.
  void Run(const std::atomic<bool>& stop);
  /// Disconnects every peer politely and gives the disconnections a moment to go out.
  void Shutdown();

  const ServerStats& stats() const;
  const ServerSettings& settings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace moto::net
