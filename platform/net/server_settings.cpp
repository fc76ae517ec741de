#include "platform/net/server_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace moto::net {

namespace {

template <class T>
bool Read(const nlohmann::json& j, const char* key, T& out, const std::string& where,
          std::string* error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  try {
    out = it->get<T>();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = where + ": field \"" + key + "\": " + e.what();
    return false;
  }
}

}  // namespace

bool LoadServerSettings(const std::string& path, ServerSettings& s, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = path + ": cannot be opened";
    return false;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    if (error) *error = path + ": " + e.what();
    return false;
  }
  if (!j.is_object()) {
    if (error) *error = path + ": the settings must be a JSON object";
    return false;
  }
  bool ok = Read(j, "bind", s.bindAddress, path, error) && Read(j, "port", s.port, path, error) &&
            Read(j, "appIds", s.appIds, path, error) &&
            Read(j, "peerTimeoutMinMs", s.peerTimeoutMinMs, path, error) &&
            Read(j, "peerTimeoutMaxMs", s.peerTimeoutMaxMs, path, error) &&
            Read(j, "onlineCountIntervalMs", s.onlineCountIntervalMs, path, error) &&
            Read(j, "batchMicros", s.batchMicros, path, error) &&
            Read(j, "socketBufferBytes", s.socketBufferBytes, path, error) &&
            Read(j, "cluster", s.cluster, path, error) &&
            Read(j, "advertiseAddress", s.advertiseAddress, path, error) &&
            Read(j, "clusterRenewMs", s.clusterRenewMs, path, error) &&
            Read(j, "clusterTtlMs", s.clusterTtlMs, path, error);
  if (!ok) return false;
  if (auto it = j.find("limits"); it != j.end()) {
    if (!it->is_object()) {
      if (error) *error = path + ": field \"limits\" must be an object";
      return false;
    }
    const std::string where = path + " limits";
    auto& l = s.limits;
    ok = Read(*it, "maxPlayersPerRoom", l.maxPlayersPerRoom, where, error) &&
         Read(*it, "maxNickNameBytes", l.maxNickNameBytes, where, error) &&
         Read(*it, "maxRoomNameBytes", l.maxRoomNameBytes, where, error) &&
         Read(*it, "maxPropertyBytes", l.maxPropertyBytes, where, error) &&
         Read(*it, "maxCallArgBytes", l.maxCallArgBytes, where, error) &&
         Read(*it, "maxStreamBytes", l.maxStreamBytes, where, error) &&
         Read(*it, "maxMessageBytes", l.maxMessageBytes, where, error) &&
         Read(*it, "maxWaitingBytes", l.maxWaitingBytes, where, error) &&
         Read(*it, "maxCreationsPerPlayer", l.maxCreationsPerPlayer, where, error) &&
         Read(*it, "messagesPerSecond", l.messagesPerSecond, where, error) &&
         Read(*it, "messageBurst", l.messageBurst, where, error) &&
         Read(*it, "maxRoomsPerPeer", l.maxRoomsPerPeer, where, error) &&
         Read(*it, "maxRooms", l.maxRooms, where, error) &&
         Read(*it, "maxConnections", l.maxConnections, where, error) &&
         Read(*it, "maxConnectionsPerAddress", l.maxConnectionsPerAddress, where, error) &&
         Read(*it, "maxPendingPeers", l.maxPendingPeers, where, error) &&
         Read(*it, "maxPendingPerAddress", l.maxPendingPerAddress, where, error) &&
         Read(*it, "handshakeTimeoutMs", l.handshakeTimeoutMs, where, error) &&
         Read(*it, "helloTimeoutMs", l.helloTimeoutMs, where, error) &&
         Read(*it, "maxPlayerTtlMs", l.maxPlayerTtlMs, where, error);
    if (!ok) return false;
  }
  if (s.limits.maxConnections < 1 || s.limits.maxConnections > 4095) {
    if (error) *error = path + ": field \"limits.maxConnections\" must be 1 to 4095";
    return false;
  }
  if (s.clusterRenewMs < 10 || s.clusterTtlMs < 2 * s.clusterRenewMs) {
    if (error) *error = path + ": fields \"clusterRenewMs\" (at least 10) and \"clusterTtlMs\" (at least twice it) out of range";
    return false;
  }
  return true;
}

}  // namespace moto::net
