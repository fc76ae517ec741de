// The relay's link to its cluster's room directory: the other servers' rooms shown in its lobbies,
// joins handed over to the server that holds the room, and room names reserved cluster-wide. The
// directory's own thread does the Redis I/O; this side only posts and takes mail.

#include <algorithm>

#include "platform/net/enet_util.h"
#include "platform/net/relay_state.h"
#include "platform/net/wire_text.h"

namespace moto::net {

bool RelayServer::Impl::StartCluster(std::string* error) {
  ClusterSettings c;
  if (!ParseRedisUrl(settings.cluster, c.url, error)) return false;
  if (settings.clusterRenewMs < 10 || settings.clusterTtlMs < 2 * settings.clusterRenewMs) {
    if (error) *error = "cluster: the renewal must be at least 10 ms and the expiry at least twice it";
    return false;
  }
  selfAddress = settings.advertiseAddress;
  if (selfAddress.empty()) {
    if (settings.bindAddress == "0.0.0.0") {
      if (error) *error = "cluster: a server bound to 0.0.0.0 needs its advertised address (advertiseAddress)";
      return false;
    }
    selfAddress = settings.bindAddress + ":" + std::to_string(port());
  }
  ENetAddress check{};
  std::string why;
  if (selfAddress.size() > c.limits.maxAddressBytes || !ParseAddress(selfAddress, 0, check, &why) || check.port == 0) {
    if (error) *error = "cluster: advertised address \"" + selfAddress + "\" is not host:port";
    return false;
  }
  c.self = selfAddress;
  c.renewMs = settings.clusterRenewMs;
  c.ttlMs = settings.clusterTtlMs;
  c.limits.maxRoomNameBytes = settings.limits.maxRoomNameBytes;
  cluster = std::make_unique<ClusterDirectory>(c);
  cluster->Start();
  log.Write("cluster directory " + c.url.Redacted() + ", phones handed over to " + selfAddress);
  return true;
}

std::int64_t RelayServer::Impl::OnlineOf(const std::string& app) {
  auto it = remoteOnline.find(app);
  return onlinePerApp[app] + (it == remoteOnline.end() ? 0 : it->second);
}

const DirectoryRoom* RelayServer::Impl::FindRemote(const std::string& lobbyKey, const std::string& name) const {
  auto lit = remote.find(lobbyKey);
  if (lit == remote.end()) return nullptr;
  auto rit = lit->second.find(name);
  return rit == lit->second.end() ? nullptr : &rit->second;
}

const DirectoryRoom* RelayServer::Impl::OldestRemote(const Lobby& lobby) const {
  const DirectoryRoom* oldest = nullptr;
  if (auto it = remote.find(lobby.fullKey); it != remote.end())
    for (auto& [name, d] : it->second)
      if (!d.info.removedFromList && !lobby.rooms.count(name) && (!oldest || d.order < oldest->order)) oldest = &d;
  return oldest;
}

bool RelayServer::Impl::NamePending(const std::string& lobbyKey, const std::string& name) const {
  for (const auto& [t, pc] : pendingCreates)
    if (pc.lobbyKey == lobbyKey && pc.options.name == name) return true;
  return false;
}

void RelayServer::Impl::ReserveAndCreate(Peer& p, const CreateRoom& m, const std::string& name) {
  // Another server may hold the name: the directory decides, and the room is made (or the
  // creation fails) when its answer comes back.
  if (FindRemote(p.lobby->fullKey, name) || NamePending(p.lobby->fullKey, name))
    return Fail(p, Operation::CreateRoom, ErrorCode::RoomNameTaken, "a room of that name exists");
  const std::uint64_t ticket = nextTicket++;
  CreateRoom options = m;
  options.name = name;
  pendingCreates[ticket] = PendingCreate{p.id, options, p.lobby->fullKey};
  p.creating = true;
  cluster->Reserve(ticket, p.lobby->fullKey, name);
}

void RelayServer::Impl::HandOver(Peer& p, const DirectoryRoom& d, Operation op) {
  log.Write("peer " + std::to_string(p.id) + " handed over to " + d.server + " for room " + Quoted(d.info.name));
  Send(p, MoveTo{d.server, op, d.info.name});
}

/// Takes the directory thread's mail, and hands it this server's rooms now and then.
void RelayServer::Impl::ServeCluster(Clock::time_point now) {
  ClusterDirectory::Mail mail = cluster->Take();
  for (auto& line : mail.logLines) log.Write(std::move(line));
  for (const auto& a : mail.answers) FinishCreate(a);
  if (mail.view) ApplyView(std::move(*mail.view), now);
  // The thread renews the last snapshot on its own; a new one is made only after changes, at
  // most a few times per renewal, and the thread writes the newest at its next turn.
  if (directoryDirty && now - lastPublish >= std::chrono::milliseconds(std::max(10, settings.clusterRenewMs / 5))) {
    lastPublish = now;
    directoryDirty = false;
    cluster->Publish(Entry());
  }
}

ServerEntry RelayServer::Impl::Entry() const {
  ServerEntry e;
  e.address = selfAddress;
  for (const auto& [key, lobby] : lobbies)
    for (const auto& [name, room] : lobby->rooms)
      e.rooms.push_back(
          DirectoryRoom{key, room->Info(), std::int64_t(room->players.size()), room->createdMs, selfAddress});
  for (const auto& [app, n] : onlinePerApp)
    if (n > 0) e.online[app] = n;
  return e;
}

void RelayServer::Impl::FinishCreate(const ClusterDirectory::Answer& a) {
  auto it = pendingCreates.find(a.ticket);
  if (it == pendingCreates.end()) return;
  PendingCreate pc = std::move(it->second);
  pendingCreates.erase(it);
  auto pit = peersById.find(pc.peerId);
  Peer* p = pit == peersById.end() ? nullptr : pit->second;
  if (p) p->creating = false;
  if (!p || p->refused || p->room || !p->lobby || p->lobby->fullKey != pc.lobbyKey) {
    if (a.granted) cluster->Release(pc.lobbyKey, pc.options.name);  // nobody is left to make it
    return;
  }
  if (!a.error.empty())
    return Fail(*p, Operation::CreateRoom, ErrorCode::NotAllowed, "the room directory cannot be reached");
  if (!a.granted || p->lobby->rooms.count(pc.options.name))
    return Fail(*p, Operation::CreateRoom, ErrorCode::RoomNameTaken, "a room of that name exists");
  MakeRoom(*p, pc.options, pc.options.name);
}

/// Replaces the other servers' rooms and counts with the directory's latest.
void RelayServer::Impl::ApplyView(DirectoryView view, Clock::time_point now) {
  if (view.reachable) {
    lastGoodRead = now;
  } else if (now - lastGoodRead < std::chrono::milliseconds(settings.clusterTtlMs)) {
    return;  // a short outage: the rooms last read are kept as long as their entries would live
  }
  relay::RemoteRooms next;
  for (auto& d : view.rooms)
    if (d.server != selfAddress) next[d.lobby][d.info.name] = std::move(d);
  ApplyRemoteRooms(std::move(next));
  ApplyRemoteOnline(view.online);
}

/// Tells each lobby here what changed among the other servers' rooms.
void RelayServer::Impl::ApplyRemoteRooms(relay::RemoteRooms next) {
  std::set<std::string> keys;
  for (auto& [k, m] : remote) keys.insert(k);
  for (auto& [k, m] : next) keys.insert(k);
  const std::map<std::string, DirectoryRoom, std::less<>> kNone;
  for (const auto& key : keys) {
    auto lit = lobbies.find(key);
    if (lit == lobbies.end()) continue;  // nobody here asks for that lobby
    Lobby& lobby = *lit->second;
    auto oldIt = remote.find(key), newIt = next.find(key);
    const auto& before = oldIt == remote.end() ? kNone : oldIt->second;
    const auto& after = newIt == next.end() ? kNone : newIt->second;
    for (const auto& [name, d] : after) {
      if (lobby.rooms.count(name)) continue;
      auto was = before.find(name);
      const bool wasListed = was != before.end() && !was->second.info.removedFromList;
      if (was != before.end() && was->second.info == d.info) continue;
      if (d.info.removedFromList && !wasListed) continue;  // never shown, nothing to take back
      lobby.pendingChanges[name] = d.info;
      listDirty.insert(&lobby);
    }
    for (const auto& [name, d] : before)
      if (!after.count(name) && !d.info.removedFromList && !lobby.rooms.count(name)) AnnounceGone(lobby, d.info);
  }
  remote = std::move(next);
}

void RelayServer::Impl::ApplyRemoteOnline(const std::map<std::string, std::int64_t>& online) {
  std::set<std::string> apps;
  for (auto& [a, n] : remoteOnline) apps.insert(a);
  for (auto& [a, n] : online) apps.insert(a);
  for (const auto& a : apps) {
    auto o = remoteOnline.find(a);
    auto v = online.find(a);
    if ((o == remoteOnline.end() ? 0 : o->second) != (v == online.end() ? 0 : v->second)) onlineDirty.insert(a);
  }
  remoteOnline.clear();
  for (auto& [a, n] : online) remoteOnline[a] = n;
}

}  // namespace moto::net
