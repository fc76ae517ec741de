/*
 * Runs a relay server on a thread of its own: the constructor binds it and records port or error
 * before the thread starts, the destructor raises the stop flag and waits for the thread.
 */
#include "platform/net/local_relay.h"

namespace moto::net {

namespace {
ServerSettings LoopbackSettings(std::vector<std::string> appIds) {
  ServerSettings s;
  s.bindAddress = "127.0.0.1";
  // Port 0 asks for a free one.
  s.port = 0;
  s.appIds = std::move(appIds);
  s.logToStderr = false;
  return s;
}
}  // namespace

LocalRelay::LocalRelay(std::vector<std::string> appIds) : LocalRelay(LoopbackSettings(std::move(appIds))) {}

LocalRelay::LocalRelay(ServerSettings settings) : log_(settings.logToStderr), server_(settings, log_) {
  running_ = server_.Start(&error_);
  if (!running_) return;
  port_ = server_.port();
  thread_ = std::thread([this] { server_.Run(stop_); });
}

LocalRelay::~LocalRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string LocalRelay::address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace moto::net
