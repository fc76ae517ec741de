#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/relay_server.h"

namespace moto::net {

/// A relay server on loopback inside this process, serving on its own thread, for phones that
/// have no server address: a program or test owns one and hands it to the phones that should
/// meet. The thread touches only the server, never a World.
class LocalRelay {
 public:
  /// Serves the given application identifiers on a free loopback port.
  explicit LocalRelay(std::vector<std::string> appIds);
  explicit LocalRelay(ServerSettings settings);
  ~LocalRelay();
  LocalRelay(const LocalRelay&) = delete;
  LocalRelay& operator=(const LocalRelay&) = delete;

  /// Whether the server is up (binding can fail).
  bool running() const { return running_; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return port_; }
  /// "127.0.0.1:port", ready for a client's server address.
  std::string address() const;
  ServerLog& log() { return log_; }
  const ServerStats& stats() const { return server_.stats(); }
  const ServerSettings& settings() const { return server_.settings(); }

 private:
  ServerLog log_;
  RelayServer server_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::string error_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace moto::net
