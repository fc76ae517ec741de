/*
 * Relays messages between the players of a room over ENet and keeps the rooms, lobbies and
 * connections this needs. Each Service pass takes in network events; received bytes go through a
 * rate check and the decoder to a Handle overload, which changes the state and queues replies.
 * Room list and online count changes are only marked on the way and sent at the end of the pass.
 * In a cluster, a directory object decides room names and supplies the other servers' rooms
 * through mail taken once per pass. Start has to succeed before Service or Run.
 */
#include "platform/net/relay_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/net/cluster_directory.h"
#include "platform/net/enet_util.h"

namespace moto::net {

namespace {

using Clock = std::chrono::steady_clock;

// Fixed bounds beside the configurable ones in settings.limits. A message over one of them gets
// its sender refused and disconnected, not just ignored.
constexpr std::size_t kMaxMethodNameBytes = 64;
constexpr std::size_t kMaxTemplateNameBytes = 128;
constexpr std::size_t kMaxRegionBytes = 16;
constexpr std::size_t kMaxAppFieldBytes = 64;

struct Room;
struct Lobby;

// One accepted connection, owned by Impl::peers from OnConnect to OnDisconnect. The lobby and room
// pointers do not own anything; room and actor are set together on entering a room and cleared
// together on leaving.
struct Peer {
  ENetPeer* enet = nullptr;
  // Counts up and is not reused while the server runs. Things that can outlast the connection,
  // such as inactive slots and pending creations, therefore refer to a peer by this number and not
  // by pointer.
  std::uint64_t id = 0;
  std::uint32_t host = 0;  // IPv4 address, network order
  std::string address;     // for log lines
  bool hello = false;
  bool refused = false;  // no further message is looked at
  std::string appId;
  Lobby* lobby = nullptr;  // the lobby of its application, version and region, once said hello
  bool inLobby = false;
  Room* room = nullptr;
  std::int64_t actor = 0;
  std::string nickName;
  PropertyTable properties;  // kept outside rooms too, so a player enters a room with them
  int roomsCreated = 0;      // live rooms this peer created
  bool creating = false;     // a room it asked for waits for its name from the cluster's directory
  double tokens = 0;
  Clock::time_point lastRefill;
};

// A place in a room. The name and properties are copies, so they remain readable for the room
// while the player is inactive and has no peer.
struct Player {
  std::int64_t actor = 0;
  std::string nickName;
  PropertyTable properties;
  Peer* peer = nullptr;  // null while inactive
  std::uint64_t peerId = 0;  // the connection that may take an inactive slot back
  Clock::time_point inactiveUntil;
  bool active() const { return peer != nullptr; }
};

struct Room {
  std::string name;
  Lobby* lobby = nullptr;
  std::uint64_t creatorPeerId = 0;
  std::int64_t maxPlayers = 4;
  std::int64_t playerTtlMs = 0;
  bool isOpen = true;
  bool isVisible = true;
  // Only grows, so a departed player's number, and with it the range of view identities derived
  // from it, is not handed to someone else in the same room.
  std::int64_t nextActor = 1;
  // Zero means no master; actor numbers start at 1, so it cannot be confused with a player.
  std::int64_t master = 0;
  std::map<std::int64_t, Player> players;  // by actor number, inactive ones included
  std::vector<CreationInfo> creations;     // in the order they were made, replayed to joiners
  // Must match creations at all times: CreateFor adds one entry per view and RemoveCreation takes
  // the same ones out. StreamFor relies on it to decide who may write a view.
  std::unordered_map<std::int64_t, std::int64_t> viewOwner;  // every view of every creation
  bool listed = false;  // as last announced to the lobby's members
  std::uint64_t order = 0;  // creation order, for join random
  std::int64_t createdMs = 0;  // wall clock, ms since the epoch: comparable across a cluster's servers

  int ActiveCount() const {
    int n = 0;
    for (const auto& [a, p] : players) n += p.active();
    return n;
  }
  // Inactive slots take up places. With maxPlayers 4, three active players and one kept slot make
  // the room unlisted, although Info reports a playerCount of 3.
  bool Listable() const {
    const auto n = std::int64_t(players.size());
    return isOpen && isVisible && ActiveCount() > 0 && n < maxPlayers;
  }
  RoomInfo Info() const {
    RoomInfo i;
    i.name = name;
    i.isOpen = isOpen;
    i.isVisible = isVisible;
    i.removedFromList = !Listable();
    i.playerCount = ActiveCount();
    i.maxPlayers = maxPlayers;
    return i;
  }
};

// Lobbies are created on the first hello that needs them and stay until Impl is destroyed, which
// keeps the raw pointers in Peer and Room valid.
struct Lobby {
  std::string key;  // for log lines: app version / region
  std::string fullKey;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
  std::unordered_set<Peer*> members;
  // Keyed by room name, so several changes to a room within one pass collapse into its latest
  // state.
  std::map<std::string, RoomInfo> pendingChanges;  // room list changes not yet sent
};

// Names the room by keys instead of a pointer because the room may be gone when the time comes;
// ExpireInactive looks everything up again.
struct InactiveDeadline {
  Clock::time_point when;
  std::string lobbyKey;
  std::string roomName;
  std::int64_t actor = 0;
  std::uint64_t peerId = 0;
};

// Uses ENet's numeric form of the address, so no name lookup can hold up the server loop.
std::string AddressText(const ENetAddress& a) {
  char host[64] = {0};
  enet_address_get_host_ip(&a, host, sizeof host);
  return std::string(host) + ":" + std::to_string(a.port);
}

}  // namespace

struct RelayServer::Impl {
  ServerSettings settings;
  ServerLog& log;
  ServerStats stats;
  ENetHost* host = nullptr;
  DecodeLimits decodeLimits;
  // Owns the peers; peersById is a second index to the same objects. OnConnect fills both and
  // OnDisconnect empties both.
  std::unordered_map<ENetPeer*, std::unique_ptr<Peer>> peers;
  std::unordered_map<std::uint64_t, Peer*> peersById;
  std::map<std::string, std::unique_ptr<Lobby>, std::less<>> lobbies;
  std::unordered_map<std::uint32_t, int> connectionsPerHost;
  std::map<std::string, std::int64_t, std::less<>> onlinePerApp;
  std::set<std::string> onlineDirty;
  Clock::time_point lastOnlinePush;
  std::vector<InactiveDeadline> deadlines;
  Clock::time_point lastDeadlineCheck;
  std::uint64_t nextPeerId = 1;
  std::uint64_t nextRoomOrder = 1;
  std::set<Lobby*> listDirty;

  // ---- the cluster (all empty without one) ----
  std::unique_ptr<ClusterDirectory> cluster;
  std::string selfAddress;
  /// Other servers' rooms by lobby key and name, as last read from the directory.
  std::map<std::string, std::map<std::string, DirectoryRoom, std::less<>>, std::less<>> remote;
  std::map<std::string, std::int64_t, std::less<>> remoteOnline;
  Clock::time_point lastPublish;
  bool directoryDirty = true;  // the rooms or counts changed since the last snapshot
  Clock::time_point lastGoodRead;
  // A room waiting for the directory's word on its name. It keeps the peer's id and the lobby's
  // key because the peer may disconnect before the answer arrives.
  struct PendingCreate {
    std::uint64_t peerId = 0;
    CreateRoom options;  // the name is final
    std::string lobbyKey;
  };
  std::map<std::uint64_t, PendingCreate> pendingCreates;  // by ticket
  std::uint64_t nextTicket = 1;

  Impl(ServerSettings s, ServerLog& l) : settings(std::move(s)), log(l) {
    decodeLimits.maxMessageBytes = settings.limits.maxMessageBytes;
    // Strings are bounded by the message; the fields' own limits then say what was too big.
    decodeLimits.maxString = settings.limits.maxMessageBytes;
  }

  ~Impl() {
    if (host) enet_host_destroy(host);
  }

  // ---- the cluster ----
  bool StartCluster(std::string* error) {
    // Every check below returns before cluster is set, so after a failure the rest of the code
    // still behaves as a server without a directory.
    ClusterSettings c;
    if (!ParseRedisUrl(settings.cluster, c.url, error)) return false;
    // With a renewal every 1000 ms the expiry must be 2000 ms or more, which leaves room for a
    // renewal that comes late.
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
      // Needs the ENet host to exist already. Without one port() returns 0, and the check below
      // turns port 0 down.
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

  std::uint16_t port() const { return host ? host->address.port : 0; }

  // Adds this server's count to the other servers'. The operator[] leaves a zero entry for an
  // application not counted yet, which Entry skips when it builds a snapshot.
  std::int64_t OnlineOf(const std::string& app) {
    auto it = remoteOnline.find(app);
    return onlinePerApp[app] + (it == remoteOnline.end() ? 0 : it->second);
  }

  // The pointer leads into remote and lasts until ApplyView next replaces that map, so callers use
  // it at once and do not store it.
  const DirectoryRoom* FindRemote(const std::string& lobbyKey, const std::string& name) const {
    auto lit = remote.find(lobbyKey);
    if (lit == remote.end()) return nullptr;
    auto rit = lit->second.find(name);
    return rit == lit->second.end() ? nullptr : &rit->second;
  }

  // Catches two peers of this server asking for the same name while the directory has not answered
  // the first; such a name is in neither the lobby's rooms nor remote yet.
  bool NamePending(const std::string& lobbyKey, const std::string& name) const {
    for (const auto& [t, pc] : pendingCreates)
      if (pc.lobbyKey == lobbyKey && pc.options.name == name) return true;
    return false;
  }

  // Changes nothing about the peer here: it stays connected and in its lobby until it acts on the
  // message.
  void HandOver(Peer& p, const DirectoryRoom& d, Operation op) {
    log.Write("peer " + std::to_string(p.id) + " handed over to " + d.server + " for room \"" + d.info.name + "\"");
    Send(p, MoveTo{d.server, op, d.info.name});
  }

  /// Takes the directory thread's mail, and hands it this server's rooms now and then.
  void ServeCluster(Clock::time_point now) {
    // Answers are handled before the view, so a room just granted is already in its lobby when
    // ApplyView skips names that exist locally.
    ClusterDirectory::Mail mail = cluster->Take();
    for (auto& line : mail.logLines) log.Write(std::move(line));
    for (const auto& a : mail.answers) FinishCreate(a);
    if (mail.view) ApplyView(std::move(*mail.view), now);
    // The thread renews the last snapshot on its own; a new one is made only after changes, at
    // most a few times per renewal, and the thread writes the newest at its next turn.
    if (directoryDirty && now - lastPublish >= std::chrono::milliseconds(std::max(10, settings.clusterRenewMs / 5))) {
      // At a renewal of 1000 ms this happens at most every 200 ms; below 50 ms the floor of 10 ms
      // applies. Changes made in between leave directoryDirty set and go out together in the next
      // snapshot.
      lastPublish = now;
      directoryDirty = false;
      cluster->Publish(Entry());
    }
  }

  // Builds a full snapshot, not a difference. Unlisted rooms are included, since they can still be
  // joined by name from another server, and the slot count includes inactive players so that the
  // other server can tell when a room is full.
  ServerEntry Entry() const {
    ServerEntry e;
    e.address = selfAddress;
    for (const auto& [key, lobby] : lobbies)
      for (const auto& [name, room] : lobby->rooms)
        e.rooms.push_back(DirectoryRoom{key, room->Info(), std::int64_t(room->players.size()), room->createdMs,
                                        selfAddress});
    for (const auto& [app, n] : onlinePerApp)
      if (n > 0) e.online[app] = n;
    return e;
  }

  // Completes what CreateRoomFor began. Time has passed since then, so the peer is looked up by id
  // and its state checked anew. An answer whose ticket is no longer pending is ignored.
  void FinishCreate(const ClusterDirectory::Answer& a) {
    auto it = pendingCreates.find(a.ticket);
    if (it == pendingCreates.end()) return;
    PendingCreate pc = std::move(it->second);
    pendingCreates.erase(it);
    auto pit = peersById.find(pc.peerId);
    Peer* p = pit == peersById.end() ? nullptr : pit->second;
    // Cleared before any of the exits below; otherwise a failed creation would leave the peer
    // unable to create or join a room for as long as it is connected.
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

  /// Replaces the other servers' rooms with the directory's latest, telling each lobby what changed.
  void ApplyView(DirectoryView view, Clock::time_point now) {
    // An unreachable directory changes nothing until clusterTtlMs has passed since the last good
    // read. With 3000 ms, a failure after 2 seconds returns early, while one after 4 seconds goes
    // on and applies the view it was given.
    if (view.reachable) {
      lastGoodRead = now;
    } else if (now - lastGoodRead < std::chrono::milliseconds(settings.clusterTtlMs)) {
      return;  // a short outage: the rooms last read are kept as long as their entries would live
    }
    std::map<std::string, std::map<std::string, DirectoryRoom, std::less<>>, std::less<>> next;
    // This server's own rooms are left out: the lobby's rooms map is the current record of them,
    // while the directory may lag behind.
    for (auto& d : view.rooms)
      if (d.server != selfAddress) next[d.lobby][d.info.name] = std::move(d);
    // The union of old and new keys. Going through the new ones alone would miss a lobby whose
    // last remote room has just gone, and its members would keep seeing that room.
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
      // Queues rooms that are new or changed. A local room of the same name takes precedence, and
      // an unchanged entry produces no message.
      for (const auto& [name, d] : after) {
        if (lobby.rooms.count(name)) continue;
        auto was = before.find(name);
        const bool wasListed = was != before.end() && !was->second.info.removedFromList;
        if (was != before.end() && was->second.info == d.info) continue;
        if (d.info.removedFromList && !wasListed) continue;  // never shown, nothing to take back
        lobby.pendingChanges[name] = d.info;
        listDirty.insert(&lobby);
      }
      // Queues a removal for rooms that were listed before and are absent now; rooms that members
      // were never shown need none.
      for (const auto& [name, d] : before) {
        if (after.count(name) || d.info.removedFromList || lobby.rooms.count(name)) continue;
        RoomInfo gone = d.info;
        gone.removedFromList = true;
        gone.playerCount = 0;
        lobby.pendingChanges[name] = gone;
        listDirty.insert(&lobby);
      }
    }
    // Replaced only after the comparison, because before refers into the old map.
    remote = std::move(next);
    std::set<std::string> apps;
    for (auto& [a, n] : remoteOnline) apps.insert(a);
    for (auto& [a, n] : view.online) apps.insert(a);
    for (const auto& a : apps) {
      auto o = remoteOnline.find(a);
      auto v = view.online.find(a);
      // A missing entry counts as 0, so an application appearing with a count of 0 does not
      // trigger a push to its peers.
      if ((o == remoteOnline.end() ? 0 : o->second) != (v == view.online.end() ? 0 : v->second)) onlineDirty.insert(a);
    }
    remoteOnline.clear();
    for (auto& [a, n] : view.online) remoteOnline[a] = n;
  }

  // ---- sending ----
  void SendTo(Peer& p, const Bytes& bytes, std::uint8_t channel = kReliableChannel,
              bool reliable = true) {
    ENetPacket* pkt = enet_packet_create(bytes.data(), bytes.size(),
                                         reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet only when the send succeeds; after a failure it still belongs to
    // the caller and has to be destroyed here.
    if (enet_peer_send(p.enet, channel, pkt) != 0) enet_packet_destroy(pkt);
  }
  void Send(Peer& p, const ServerMessage& m) { SendTo(p, Encode(m)); }

  /// One packet shared by all recipients (ENet counts its references).
  template <class Filter>
  std::size_t Broadcast(Room& room, const Bytes& bytes, Filter include, std::uint8_t channel,
                        bool reliable) {
    // Created at the first recipient, so a room with nobody to tell costs no allocation.
    ENetPacket* pkt = nullptr;
    std::size_t sent = 0;
    for (auto& [actor, pl] : room.players) {
      if (!pl.active() || pl.peer->refused || !include(pl)) continue;
      if (!pkt)
        pkt = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      if (enet_peer_send(pl.peer->enet, channel, pkt) == 0) ++sent;
    }
    // Each successful send adds a reference, and ENet frees the packet after the last. A count of
    // zero means every send failed and nobody else will free it.
    if (pkt && pkt->referenceCount == 0) enet_packet_destroy(pkt);
    return sent;
  }
  void BroadcastAll(Room& room, const ServerMessage& m) {
    Broadcast(room, Encode(m), [](const Player&) { return true; }, kReliableChannel, true);
  }
  void BroadcastOthers(Room& room, std::int64_t except, const ServerMessage& m) {
    Broadcast(room, Encode(m), [&](const Player& p) { return p.actor != except; }, kReliableChannel, true);
  }

  // ---- refusals ----
  void Refuse(Peer& p, const std::string& reason) {
    // Ends a connection that broke the protocol or a limit. A second call does nothing, so the log
    // and the counter see one refusal per peer.
    if (p.refused) return;
    log.Write("refused peer " + std::to_string(p.id) + " (" + p.address + "): " + reason +
              "; disconnected");
    ++stats.refused;
    Send(p, Refused{reason});
    // Set before leaving the room: from here on Broadcast passes over this peer and OnReceive
    // ignores what still arrives from it. The reason has to be queued first.
    p.refused = true;
    // The offender's slot is not kept: it leaves for good, so its objects go with it.
    if (p.room) ExitRoom(p, false);
    ExitLobby(p, false);
    // Waits until queued packets are out, so the reason can still reach the peer. The Peer object
    // lives on until the disconnect event comes.
    enet_peer_disconnect_later(p.enet, 0);
  }
  // For messages that ordinary timing can make invalid, such as a call crossing a departure from
  // the room. The message is ignored and the connection stays.
  void Drop(Peer& p, const char* what, const std::string& reason) {
    ++stats.dropped;
    log.Write("dropped " + std::string(what) + " from peer " + std::to_string(p.id) + ": " + reason);
  }

  // ---- lobby and room list ----
  Lobby& LobbyFor(const std::string& appId, const std::string& version, const std::string& region) {
    // Application "a", version "1.0" and region "eu" give "a|1.0|eu". Players who differ in any of
    // the three are in separate lobbies and do not see each other's rooms.
    std::string key = appId + "|" + version + "|" + region;
    auto it = lobbies.find(key);
    if (it == lobbies.end()) {
      auto l = std::make_unique<Lobby>();
      l->key = version + "/" + region;
      l->fullKey = key;
      it = lobbies.emplace(key, std::move(l)).first;
    }
    return *it->second;
  }

  // To be called after any change that affects a room's listing or its directory entry. When a
  // listed room fills up, this queues one entry marked as removed and clears listed; further
  // changes then queue nothing until a place is free again.
  void NoteRoomChanged(Room& room) {
    directoryDirty = true;
    const bool listable = room.Listable();
    if (!listable && !room.listed) return;  // never shown, nothing to take back
    room.listed = listable;
    room.lobby->pendingChanges[room.name] = room.Info();
    listDirty.insert(room.lobby);
  }

  void FlushRoomLists() {
    for (Lobby* lobby : listDirty) {
      if (lobby->pendingChanges.empty()) continue;
      RoomList list;
      for (auto& [name, info] : lobby->pendingChanges) list.rooms.push_back(info);
      // Cleared even when the lobby has no members: whoever enters later gets the full list from
      // EnterLobby and does not need the changes.
      lobby->pendingChanges.clear();
      if (lobby->members.empty()) continue;
      Bytes bytes = Encode(ServerMessage{list});
      for (Peer* m : lobby->members) SendTo(*m, bytes);
    }
    listDirty.clear();
  }

  void EnterLobby(Peer& p) {
    if (p.room) {
      Drop(p, "JoinLobby", "the peer is in a room");
      return;
    }
    // A repeated JoinLobby does not add the peer twice but still gets an answer and a fresh full
    // list.
    if (!p.inLobby) {
      p.inLobby = true;
      p.lobby->members.insert(&p);
    }
    Send(p, LobbyJoined{});
    RoomList full;
    for (auto& [name, room] : p.lobby->rooms)
      if (room->listed) full.rooms.push_back(room->Info());
    // Adds the other servers' listed rooms. Where a name exists in both places the local room is
    // shown, the same one that JoinRoomFor would choose.
    if (auto it = remote.find(p.lobby->fullKey); it != remote.end())
      for (auto& [name, d] : it->second)
        if (!d.info.removedFromList && !p.lobby->rooms.count(name)) full.rooms.push_back(d.info);
    Send(p, full);
  }

  // The answer is sent for an explicit LeaveLobby only. Entering a room, a refusal and a
  // disconnection leave the lobby silently, and a peer outside the lobby gets no reply at all.
  void ExitLobby(Peer& p, bool answer) {
    if (!p.inLobby) return;
    p.inLobby = false;
    p.lobby->members.erase(&p);
    if (answer) Send(p, LobbyLeft{});
  }

  // ---- rooms ----
  bool CheckRoomName(Peer& p, const std::string& name) {
    if (name.size() > settings.limits.maxRoomNameBytes) {
      Refuse(p, "room name of " + std::to_string(name.size()) + " bytes is too long");
      return false;
    }
    return true;
  }

  void Fail(Peer& p, Operation op, ErrorCode code, std::string message) {
    Send(p, OpFailed{op, code, std::move(message)});
  }

  // Validates the request and makes the room at once on a single server. In a cluster it stops
  // after asking the directory, and FinishCreate carries on when the answer arrives.
  void CreateRoomFor(Peer& p, const CreateRoom& m) {
    if (!CheckRoomName(p, m.name)) return;
    if (p.room) return Fail(p, Operation::CreateRoom, ErrorCode::NotAllowed, "already in a room");
    if (p.creating) return Fail(p, Operation::CreateRoom, ErrorCode::NotAllowed, "already creating a room");
    if (m.maxPlayers < 0 || m.playerTtlMs < 0)
      return Fail(p, Operation::CreateRoom, ErrorCode::InvalidArgument, "negative room option");
    // Two limits give the same error: the live rooms this peer created, and the rooms of the whole
    // server.
    if (p.roomsCreated >= settings.limits.maxRoomsPerPeer ||
        stats.rooms.load() >= std::uint64_t(settings.limits.maxRooms))
      return Fail(p, Operation::CreateRoom, ErrorCode::TooManyRooms, "too many rooms");
    std::string name = m.name;
    if (name.empty()) {
      // A room without a name gets one from the server, unique within its lobby; in a cluster the
      // server's port keeps its names apart from the other servers'.
      const std::string prefix = cluster ? "room-" + std::to_string(port()) + "-" : "room-";
      // Shares its counter with Room::order, so generated numbers skip values. With the counter at
      // 7 a single server names the room "room-7", and MakeRoom then gives it order 8.
      do name = prefix + std::to_string(nextRoomOrder++);
      while (p.lobby->rooms.count(name));
    }
    if (p.lobby->rooms.count(name))
      return Fail(p, Operation::CreateRoom, ErrorCode::RoomNameTaken, "a room of that name exists");
    if (cluster) {
      // Another server may hold the name: the directory decides, and the room is made (or the
      // creation fails) when its answer comes back.
      if (FindRemote(p.lobby->fullKey, name) || NamePending(p.lobby->fullKey, name))
        return Fail(p, Operation::CreateRoom, ErrorCode::RoomNameTaken, "a room of that name exists");
      // The ticket ties the later answer to this request. The options are stored with the final
      // name, because a generated one is not in the message.
      const std::uint64_t ticket = nextTicket++;
      CreateRoom options = m;
      options.name = name;
      pendingCreates[ticket] = PendingCreate{p.id, options, p.lobby->fullKey};
      p.creating = true;
      cluster->Reserve(ticket, p.lobby->fullKey, name);
      return;
    }
    MakeRoom(p, m, name);
  }

  // Expects the caller to have checked that the name is free: emplace would not replace an
  // existing room, and the new one would be destroyed while r still referred to it.
  void MakeRoom(Peer& p, const CreateRoom& m, const std::string& name) {
    auto room = std::make_unique<Room>();
    room->name = name;
    room->lobby = p.lobby;
    room->creatorPeerId = p.id;
    const std::int64_t cap = settings.limits.maxPlayersPerRoom;
    // With a cap of 8, a request for 0 or 20 gives 8 and a request for 3 gives 3.
    room->maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > cap) ? cap : m.maxPlayers;
    room->playerTtlMs = std::min<std::int64_t>(m.playerTtlMs, settings.limits.maxPlayerTtlMs);
    room->isOpen = m.isOpen;
    room->isVisible = m.isVisible;
    room->order = nextRoomOrder++;
    room->createdMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
    // Taken before the pointer moves into the map. The Room itself stays where it is, so the
    // reference remains valid.
    Room& r = *room;
    p.lobby->rooms.emplace(name, std::move(room));
    ++p.roomsCreated;
    ++stats.rooms;
    log.Write("room created \"" + name + "\" in " + p.lobby->key + " by peer " + std::to_string(p.id) +
              " (max " + std::to_string(r.maxPlayers) + ", ttl " + std::to_string(r.playerTtlMs) + " ms)");
    // The creator enters immediately and becomes master as the first player. Rooms are removed
    // when their last active player leaves, so an empty one would have nothing to end it.
    Enter(p, r);
  }

  // Tries this server's rooms first, then the directory's. The op is passed along so that a
  // failure or hand-over names the request it answers.
  void JoinRoomFor(Peer& p, const std::string& name, Operation op) {
    if (p.room) return Fail(p, op, ErrorCode::NotAllowed, "already in a room");
    if (p.creating) return Fail(p, op, ErrorCode::NotAllowed, "already creating a room");
    auto it = p.lobby->rooms.find(name);
    if (it == p.lobby->rooms.end()) {
      if (const DirectoryRoom* d = FindRemote(p.lobby->fullKey, name)) {
        if (!d->info.isOpen) return Fail(p, op, ErrorCode::RoomClosed, "the room is closed");
        // Uses slots, which include inactive players, instead of the playerCount shown in lists.
        // The directory's data can be a little old, so this only spares the phone a pointless
        // move.
        if (d->slots >= d->info.maxPlayers) return Fail(p, op, ErrorCode::RoomFull, "the room is full");
        return HandOver(p, *d, op);
      }
      return Fail(p, op, ErrorCode::RoomNotFound, "no such room");
    }
    Room& r = *it->second;
    // A player who left with keep-inactive takes its own slot back, on the same connection.
    for (auto& [actor, pl] : r.players) {
      if (!pl.active() && pl.peerId == p.id) return Reenter(p, r, pl);
    }
    // Comes after the search for a kept slot: a returning player already holds a place, so it gets
    // back in even when the room is closed or full.
    if (!r.isOpen) return Fail(p, op, ErrorCode::RoomClosed, "the room is closed");
    if (std::int64_t(r.players.size()) >= r.maxPlayers)
      return Fail(p, op, ErrorCode::RoomFull, "the room is full");
    Enter(p, r);
  }

  void JoinRandomFor(Peer& p) {
    if (p.room) return Fail(p, Operation::JoinRandom, ErrorCode::NotAllowed, "already in a room");
    if (p.creating) return Fail(p, Operation::JoinRandom, ErrorCode::NotAllowed, "already creating a room");
    // Not random: the listable room with the lowest order wins, so the oldest rooms fill up first.
    Room* best = nullptr;
    for (auto& [name, room] : p.lobby->rooms)
      if (room->Listable() && (!best || room->order < best->order)) best = room.get();
    if (!best) {
      // A room of this server is preferred (no hand-over); else the cluster's oldest open one.
      const DirectoryRoom* far = nullptr;
      if (auto it = remote.find(p.lobby->fullKey); it != remote.end())
        for (auto& [name, d] : it->second)
          if (!d.info.removedFromList && !p.lobby->rooms.count(name) && (!far || d.order < far->order)) far = &d;
      if (far) return HandOver(p, *far, Operation::JoinRandom);
      return Fail(p, Operation::JoinRandom, ErrorCode::NoRandomRoom, "no open room with a free place");
    }
    Enter(p, *best);
  }

  // Everything a joining phone needs to rebuild the room. The joiner must already be in players,
  // or it would be absent from its own list.
  JoinedRoom Snapshot(Room& r, std::int64_t localActor) {
    JoinedRoom j;
    j.room = r.Info();
    j.playerTtlMs = r.playerTtlMs;
    j.localActor = localActor;
    j.masterActor = r.master;
    for (auto& [a, pl] : r.players)
      if (pl.active()) j.players.push_back(PlayerInfo{pl.actor, pl.nickName, pl.properties});
    j.creations = r.creations;
    return j;
  }

  // The player is stored and the master settled before the snapshot is taken, so the newcomer
  // finds itself and the right master in it. The others get PlayerEntered; the newcomer does not,
  // as the snapshot already covers it.
  void Enter(Peer& p, Room& r) {
    ExitLobby(p, false);
    Player pl;
    pl.actor = r.nextActor++;
    pl.nickName = p.nickName;
    pl.properties = p.properties;
    pl.peer = &p;
    pl.peerId = p.id;
    r.players.emplace(pl.actor, pl);
    p.room = &r;
    p.actor = pl.actor;
    if (r.master == 0) r.master = pl.actor;
    Send(p, Snapshot(r, pl.actor));
    BroadcastOthers(r, pl.actor, PlayerEntered{PlayerInfo{pl.actor, pl.nickName, pl.properties}});
    NoteRoomChanged(r);
  }

  // Reuses the kept slot with its actor number, so the creations stored under that number still
  // belong to the player.
  void Reenter(Peer& p, Room& r, Player& pl) {
    ExitLobby(p, false);
    pl.peer = &p;
    pl.nickName = p.nickName;
    p.room = &r;
    p.actor = pl.actor;
    // A deadline left behind would be skipped while the player is active, but if it went inactive
    // again the old time would end the new wait too early.
    deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(), [&](const InactiveDeadline& d) {
                      return d.peerId == p.id && d.roomName == r.name && d.actor == pl.actor;
                    }), deadlines.end());
    if (r.master == 0) r.master = pl.actor;
    Send(p, Snapshot(r, pl.actor));
    BroadcastOthers(r, pl.actor, PlayerEntered{PlayerInfo{pl.actor, pl.nickName, pl.properties}});
    NoteRoomChanged(r);
  }

  /// The peer leaves its room: its slot is kept when asked for and the room keeps slots, else the
  /// player leaves for good and its creations are removed on every phone.
  void ExitRoom(Peer& p, bool keepInactive) {
    // The peer must be in a room. The slot is looked up before p.actor is cleared, since that
    // number is its key.
    Room& r = *p.room;
    auto it = r.players.find(p.actor);
    p.room = nullptr;
    const std::int64_t actor = p.actor;
    p.actor = 0;
    if (it == r.players.end()) return;
    // A room with a time-to-live of 0 keeps no slots, whatever the peer asked for.
    const bool keep = keepInactive && r.playerTtlMs > 0;
    if (keep) {
      it->second.peer = nullptr;
      it->second.inactiveUntil = Clock::now() + std::chrono::milliseconds(r.playerTtlMs);
      deadlines.push_back({it->second.inactiveUntil, KeyOf(*r.lobby), r.name, actor, p.id});
    }
    // The others learn of the departure first, then of the removed objects, then of a new master.
    BroadcastOthers(r, actor, PlayerLeft{actor, keep});
    if (!keep) RemovePlayerForGood(r, actor);
    if (r.master == actor) PassMaster(r);
    // Inactive slots alone do not keep a room alive. RemoveRoom destroys r, so nothing may touch
    // it afterwards.
    if (r.ActiveCount() == 0) return RemoveRoom(r);
    NoteRoomChanged(r);
  }

  static const std::string& KeyOf(const Lobby& l) { return l.fullKey; }

  void RemovePlayerForGood(Room& r, std::int64_t actor) {
    // Erased first, so that the removals announced below no longer go to the departing player.
    r.players.erase(actor);
    // Identities are collected before removing, because RemoveCreation erases from the vector this
    // loop reads.
    std::vector<std::int64_t> gone;
    for (auto& c : r.creations)
      if (c.owner == actor) gone.push_back(c.viewId);
    for (std::int64_t id : gone) RemoveCreation(r, id, true);
  }

  // Takes the root's identity; a child's finds nothing. A creation with root 2001 and three views
  // frees 2001, 2002 and 2003. Callers that choose the recipients themselves pass false for
  // announce.
  void RemoveCreation(Room& r, std::int64_t rootViewId, bool announce) {
    auto it = std::find_if(r.creations.begin(), r.creations.end(),
                           [&](const CreationInfo& c) { return c.viewId == rootViewId; });
    if (it == r.creations.end()) return;
    for (std::int64_t k = 0; k < it->viewCount; ++k) r.viewOwner.erase(it->viewId + k);
    r.creations.erase(it);
    if (announce) BroadcastAll(r, Destroyed{rootViewId});
  }

  // The map is ordered by actor number, so the active player with the lowest number, the one who
  // first entered earliest, takes over. The leaving player must already be inactive or erased, or
  // it could be chosen again.
  void PassMaster(Room& r) {
    r.master = 0;
    for (auto& [a, pl] : r.players)
      if (pl.active()) {
        r.master = a;
        break;
      }
    if (r.master != 0) BroadcastAll(r, MasterChanged{r.master});
  }

  void RemoveRoom(Room& r) {
    Lobby& lobby = *r.lobby;
    if (r.listed) {
      RoomInfo gone = r.Info();
      gone.removedFromList = true;
      gone.playerCount = 0;
      lobby.pendingChanges[r.name] = gone;
      listDirty.insert(&lobby);
    } else {
      lobby.pendingChanges.erase(r.name);
    }
    // Looked up by id, as the creator may have disconnected long before its room ends.
    if (auto it = peersById.find(r.creatorPeerId); it != peersById.end()) --it->second->roomsCreated;
    log.Write("room removed \"" + r.name + "\" in " + lobby.key);
    // Frees the name in the directory, so that any server of the cluster can use it again.
    if (cluster) cluster->Release(lobby.fullKey, r.name);
    directoryDirty = true;
    --stats.rooms;
    lobby.rooms.erase(r.name);  // destroys r
  }

  void DropInactiveSlotsOf(std::uint64_t peerId) {
    bool any = false;
    // Moves this peer's deadlines into the past and lets the usual expiry do the work, so leaving
    // for good has a single path.
    for (auto& d : deadlines)
      if (d.peerId == peerId) d.when = Clock::time_point{}, any = true;
    if (any) {
      // Reset so that the 20 ms pause in ExpireInactive cannot skip this call.
      lastDeadlineCheck = {};
      ExpireInactive(Clock::now());
    }
  }

  void ExpireInactive(Clock::time_point now) {
    // Looks through the deadlines at most every 20 ms, not on each pass, so a slot can outlive its
    // time by about that much.
    if (deadlines.empty() || now - lastDeadlineCheck < std::chrono::milliseconds(20)) return;
    lastDeadlineCheck = now;
    std::vector<InactiveDeadline> due;
    deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(), [&](const InactiveDeadline& d) {
                      if (d.when > now) return false;
                      due.push_back(d);
                      return true;
                    }), deadlines.end());
    for (const auto& d : due) {
      auto lit = lobbies.find(d.lobbyKey);
      if (lit == lobbies.end()) continue;
      auto rit = lit->second->rooms.find(d.roomName);
      if (rit == lit->second->rooms.end()) continue;
      Room& r = *rit->second;
      auto pit = r.players.find(d.actor);
      // The player may have come back or left meanwhile, and its room may be gone; only a slot
      // that is still inactive is cleared.
      if (pit == r.players.end() || pit->second.active()) continue;
      // The slot's time is up: the player leaves for good, with its objects.
      BroadcastAll(r, PlayerLeft{d.actor, false});
      RemovePlayerForGood(r, d.actor);
      NoteRoomChanged(r);
    }
  }

  // ---- properties, calls, creations, streams ----
  void SetPropertiesFor(Peer& p, const SetProperties& m) {
    // Outside a room a peer has no actor number and must send 0 to write its own properties.
    const std::int64_t own = p.room ? p.actor : 0;
    if (m.actorNumber != own) {
      Refuse(p, "wrote the properties of actor " + std::to_string(m.actorNumber) + ", not its own (" +
                    std::to_string(own) + ")");
      return;
    }
    // Merged into a copy, so the peer's table changes only once the size is accepted. Checking the
    // merged size as well keeps many small writes from adding up past the limit.
    PropertyTable merged = p.properties;
    MergeProperties(merged, m.properties);
    if (WireSize(m.properties) > settings.limits.maxPropertyBytes ||
        WireSize(merged) > settings.limits.maxPropertyBytes) {
      Refuse(p, "property table larger than " + std::to_string(settings.limits.maxPropertyBytes) + " bytes");
      return;
    }
    p.properties = std::move(merged);
    if (!p.room) return;
    auto it = p.room->players.find(p.actor);
    if (it != p.room->players.end()) it->second.properties = p.properties;
    // Sends just the changed entries, to everyone in the room including the writer.
    BroadcastAll(*p.room, PropertiesChanged{p.actor, m.properties});
  }

  void SetNickFor(Peer& p, const SetNickName& m) {
    if (m.nickName.size() > settings.limits.maxNickNameBytes) {
      Refuse(p, "nick name of " + std::to_string(m.nickName.size()) + " bytes is too long");
      return;
    }
    // Kept on the peer as well as in the room's slot, so that the next room it enters receives the
    // new name.
    p.nickName = m.nickName;
    if (!p.room) return;
    auto it = p.room->players.find(p.actor);
    if (it != p.room->players.end()) it->second.nickName = m.nickName;
    BroadcastAll(*p.room, NickChanged{p.actor, m.nickName});
  }

  void CallFor(Peer& p, const Call& m) {
    // What the message contains is judged before where the peer is: bad content refuses the peer,
    // while a proper call outside a room is merely dropped.
    if (m.viewId <= 0) return Refuse(p, "call on view " + std::to_string(m.viewId));
    if (m.method.empty() || m.method.size() > kMaxMethodNameBytes)
      return Refuse(p, "call with a method name of " + std::to_string(m.method.size()) + " bytes");
    if (WireSize(m.args) > settings.limits.maxCallArgBytes)
      return Refuse(p, "call arguments larger than " + std::to_string(settings.limits.maxCallArgBytes) + " bytes");
    if (!p.room) return Drop(p, "Call", "not in a room");
    // The sender is the connection's own actor, whatever the caller might like to claim.
    CallRelayed out{p.actor, m.viewId, m.method, m.args};
    // The caller gets its own call back too. The counter grows by the copies sent: a call in a
    // room of four active players adds 4.
    stats.relayed += Broadcast(*p.room, Encode(ServerMessage{out}), [](const Player&) { return true; },
                               kReliableChannel, true);
  }

  void CreateFor(Peer& p, const Create& m) {
    const CreationInfo& c = m.info;
    if (c.templateName.empty() || c.templateName.size() > kMaxTemplateNameBytes)
      return Refuse(p, "creation with a template name of " + std::to_string(c.templateName.size()) + " bytes");
    if (WireSize(c.data) > settings.limits.maxCallArgBytes)
      return Refuse(p, "creation data larger than " + std::to_string(settings.limits.maxCallArgBytes) + " bytes");
    // Tested before the identities are used, which also keeps the loops over them to 16 steps at
    // most.
    if (c.viewCount < 1 || c.viewCount > kMaxViewsPerCreation)
      return Refuse(p, "creation with " + std::to_string(c.viewCount) + " views");
    if (!p.room) return Drop(p, "Create", "not in a room");
    const std::int64_t first = c.viewId, last = c.viewId + c.viewCount - 1;
    // For actor 2, views 2001 to 2003 pass. First view 2999 with two views ends at 3000, which
    // belongs to actor 3, and 2000 is turned down because numbering within an actor starts at 1.
    if (first / kViewsPerActor != p.actor || first % kViewsPerActor == 0 ||
        last / kViewsPerActor != p.actor)
      return Refuse(p, "creation with view " + std::to_string(first) + " outside actor " +
                           std::to_string(p.actor) + "'s identities");
    Room& r = *p.room;
    // All identities are checked before any is recorded, so a dropped creation leaves no partial
    // entries in viewOwner.
    for (std::int64_t id = first; id <= last; ++id)
      if (r.viewOwner.count(id)) return Drop(p, "Create", "view " + std::to_string(id) + " exists");
    std::size_t own = 0;
    for (const auto& e : r.creations) own += e.owner == p.actor;
    if (own >= settings.limits.maxCreationsPerPlayer) return Drop(p, "Create", "too many creations");
    CreationInfo stored = c;
    stored.owner = p.actor;  // a creation belongs to whoever sent it
    for (std::int64_t id = first; id <= last; ++id) r.viewOwner[id] = p.actor;
    // Stored for later joiners, who get it in their snapshot; those already in the room are told
    // now. The creator is left out of the message.
    r.creations.push_back(stored);
    BroadcastOthers(r, p.actor, Created{stored});
  }

  void DestroyFor(Peer& p, const Destroy& m) {
    if (!p.room) return Drop(p, "Destroy", "not in a room");
    Room& r = *p.room;
    auto it = std::find_if(r.creations.begin(), r.creations.end(),
                           [&](const CreationInfo& c) { return c.viewId == m.viewId; });
    if (it == r.creations.end() || it->owner != p.actor)
      return Drop(p, "Destroy", "view " + std::to_string(m.viewId) + " is not its own creation");
    // The room forgets the creation in either case. Passing false keeps the notice from going to
    // everyone: the others are told below only when everywhere is set, and the sender not at all.
    RemoveCreation(r, m.viewId, false);
    if (m.everywhere) BroadcastOthers(r, p.actor, Destroyed{m.viewId});
  }

  void StreamFor(Peer& p, const Stream& m, std::size_t bytes) {
    if (bytes > settings.limits.maxStreamBytes)
      return Refuse(p, "stream message of " + std::to_string(bytes) + " bytes");
    if (!p.room) return Drop(p, "Stream", "not in a room");
    Room& r = *p.room;
    bool owns = false;
    // View 5 is a scene view and follows the current master; view 2001 is looked up among the
    // creations. Zero and negative identities also go to the lookup, find nothing and are dropped.
    if (m.viewId > 0 && m.viewId < kViewsPerActor) {
      owns = r.master == p.actor;  // scene views are written by the master client
    } else {
      auto it = r.viewOwner.find(m.viewId);
      owns = it != r.viewOwner.end() && it->second == p.actor;
    }
    // Not a refusal: a stream may overtake its creation (another channel) or trail its removal.
    if (!owns) return Drop(p, "Stream", "view " + std::to_string(m.viewId) + " is not its own");
    StreamRelayed out{p.actor, m.viewId, m.values};
    // Sent unreliably and not to the sender. ENet sequences such packets within their channel, so
    // a late older state is discarded instead of overwriting a newer one.
    stats.relayed += Broadcast(r, Encode(ServerMessage{out}), [&](const Player& pl) { return pl.actor != p.actor; },
                               kStreamChannel, false);
  }

  // ---- connection ----
  void HelloFor(Peer& p, const Hello& m) {
    // All checks come before any state changes, so a refused hello is not counted online and
    // OnDisconnect has nothing to subtract for it.
    if (m.protocol != kProtocolVersion)
      return Refuse(p, "protocol version " + std::to_string(m.protocol) + ", this server speaks " +
                           std::to_string(kProtocolVersion));
    if (std::find(settings.appIds.begin(), settings.appIds.end(), m.appId) == settings.appIds.end())
      return Refuse(p, "unknown application identifier");
    if (m.appVersion.size() > kMaxAppFieldBytes || m.region.size() > kMaxRegionBytes)
      return Refuse(p, "application version or region too long");
    if (m.nickName.size() > settings.limits.maxNickNameBytes)
      return Refuse(p, "nick name of " + std::to_string(m.nickName.size()) + " bytes is too long");
    p.hello = true;
    p.appId = m.appId;
    p.nickName = m.nickName;
    p.lobby = &LobbyFor(m.appId, m.appVersion, m.region);
    // Counted before the Welcome is built, so the number the phone receives includes itself.
    ++onlinePerApp[p.appId];
    onlineDirty.insert(p.appId);
    directoryDirty = true;
    Send(p, Welcome{OnlineOf(p.appId)});
  }

  // A token bucket: time adds tokens, each message costs one. At 10 messages a second, 0.5 tokens
  // left and a pause of 0.2 s give 2.5, and 1.5 remain after the message. The cap at messageBurst
  // limits what a quiet peer can save up.
  bool TakeToken(Peer& p, Clock::time_point now) {
    const double secs = std::chrono::duration<double>(now - p.lastRefill).count();
    p.lastRefill = now;
    p.tokens = std::min(settings.limits.messageBurst, p.tokens + secs * settings.limits.messagesPerSecond);
    if (p.tokens < 1) return false;
    p.tokens -= 1;
    return true;
  }

  void OnReceive(Peer& p, const ENetPacket& pkt, Clock::time_point now) {
    if (p.refused) return;
    // Comes before decoding, so a peer that sends too much costs no decoding work. The peer is
    // refused as a whole, not just slowed down.
    if (!TakeToken(p, now)) return Refuse(p, "more than " + std::to_string(int(settings.limits.messagesPerSecond)) +
                                                 " messages a second (flood)");
    std::string error;
    auto msg = DecodeClientMessage({pkt.data, pkt.dataLength}, decodeLimits, &error);
    if (!msg) return Refuse(p, "malformed message (" + error + ")");
    if (!p.hello && !std::holds_alternative<Hello>(*msg))
      return Refuse(p, std::string(MessageName(*msg)) + " before hello");
    ++stats.received;
    // Overload resolution picks the Handle for the message's type, so a type added to
    // ClientMessage without one does not compile.
    std::visit([&](const auto& m) { Handle(p, m, pkt.dataLength); }, *msg);
  }

  void Handle(Peer& p, const Hello& m, std::size_t) {
    if (p.hello) return Refuse(p, "second hello");
    HelloFor(p, m);
  }
  void Handle(Peer& p, const JoinLobby&, std::size_t) { EnterLobby(p); }
  void Handle(Peer& p, const LeaveLobby&, std::size_t) { ExitLobby(p, true); }
  void Handle(Peer& p, const CreateRoom& m, std::size_t) { CreateRoomFor(p, m); }
  void Handle(Peer& p, const JoinRoom& m, std::size_t) {
    if (CheckRoomName(p, m.name)) JoinRoomFor(p, m.name, Operation::JoinRoom);
  }
  void Handle(Peer& p, const JoinRandom&, std::size_t) { JoinRandomFor(p); }
  // Outside a room there is no answer. Inside, LeftRoom follows once the state is cleared, so the
  // phone can create or join another room as soon as it arrives.
  void Handle(Peer& p, const LeaveRoom& m, std::size_t) {
    if (!p.room) return;
    ExitRoom(p, m.keepInactive);
    Send(p, LeftRoom{});
  }
  void Handle(Peer& p, const SetProperties& m, std::size_t) { SetPropertiesFor(p, m); }
  void Handle(Peer& p, const SetNickName& m, std::size_t) { SetNickFor(p, m); }
  void Handle(Peer& p, const Call& m, std::size_t) { CallFor(p, m); }
  void Handle(Peer& p, const Create& m, std::size_t) { CreateFor(p, m); }
  void Handle(Peer& p, const Destroy& m, std::size_t) { DestroyFor(p, m); }
  void Handle(Peer& p, const Stream& m, std::size_t bytes) { StreamFor(p, m, bytes); }

  void OnConnect(ENetPeer* ep) {
    auto peer = std::make_unique<Peer>();
    peer->enet = ep;
    peer->id = nextPeerId++;
    peer->host = ep->address.host;
    peer->address = AddressText(ep->address);
    peer->tokens = settings.limits.messageBurst;
    peer->lastRefill = Clock::now();
    // The 0 leaves ENet's default for the retry limit; the two settings bound how long a silent
    // peer may stay.
    enet_peer_timeout(ep, 0, std::uint32_t(settings.peerTimeoutMinMs), std::uint32_t(settings.peerTimeoutMaxMs));
    KeepStreamsOpen(ep);
    int& count = connectionsPerHost[peer->host];
    // Tested before counting, and the connection is closed at once without a disconnect event.
    // OnDisconnect never sees it, so nothing is counted here.
    if (count >= settings.limits.maxConnectionsPerAddress) {
      log.Write("refused connection from " + peer->address + ": more than " +
                std::to_string(settings.limits.maxConnectionsPerAddress) + " connections from that address");
      ++stats.refused;
      enet_peer_disconnect_now(ep, 0);
      return;
    }
    ++count;
    ++stats.peers;
    log.Write("connection from " + peer->address + " (peer " + std::to_string(peer->id) + ")");
    // HandleEvent finds the Peer through this raw pointer; the map below owns the object.
    ep->data = peer.get();
    peersById[peer->id] = peer.get();
    peers.emplace(ep, std::move(peer));
  }

  void OnDisconnect(ENetPeer* ep) {
    auto it = peers.find(ep);
    if (it == peers.end()) return;
    Peer& p = *it->second;
    log.Write("disconnection of peer " + std::to_string(p.id) + " (" + p.address + ")");
    // A slot is taken back only on the connection that left it, so once that connection is gone
    // (closed, or timed out because the phone vanished) its player leaves for good, objects and
    // all, and any slot it left inactive earlier goes too.
    if (p.room) ExitRoom(p, false);
    DropInactiveSlotsOf(p.id);
    ExitLobby(p, false);
    // Only peers that completed their hello were counted online.
    if (p.hello) {
      --onlinePerApp[p.appId];
      onlineDirty.insert(p.appId);
      directoryDirty = true;
    }
    if (--connectionsPerHost[p.host] <= 0) connectionsPerHost.erase(p.host);
    --stats.peers;
    ep->data = nullptr;
    peersById.erase(p.id);
    // Comes last because it destroys p. A creation still waiting for the directory is left
    // pending: FinishCreate finds no peer for it and releases the name.
    peers.erase(it);
  }

  void PushOnlineCounts(Clock::time_point now) {
    // Holds changes back until the interval has passed, so a wave of arrivals results in one
    // message per application and peer.
    if (onlineDirty.empty() || now - lastOnlinePush < std::chrono::milliseconds(settings.onlineCountIntervalMs))
      return;
    lastOnlinePush = now;
    for (const auto& app : onlineDirty) {
      Bytes bytes = Encode(ServerMessage{OnlineCount{OnlineOf(app)}});
      for (auto& [ep, peer] : peers)
        if (peer->hello && !peer->refused && peer->appId == app) SendTo(*peer, bytes);
    }
    onlineDirty.clear();
  }

  void HandleEvent(const ENetEvent& ev, Clock::time_point now) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer); break;
      case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev.peer); break;
      case ENET_EVENT_TYPE_RECEIVE:
        // Null when no Peer was made for the connection. A received packet belongs to the
        // receiver, so it is destroyed below either way.
        if (auto* p = static_cast<Peer*>(ev.peer->data)) OnReceive(*p, *ev.packet, now);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }

  /// Handles the event and every one already queued behind it, sending what they produced every
  /// few events: ENet sends one datagram per peer per flush anyway, so flushing often costs little
  /// and keeps a relayed message from waiting behind a whole pass of others.
  void Drain(ENetEvent& ev, Clock::time_point now) {
    // enet_host_check_events hands out events already queued and does no socket work. All events
    // of one drain share the same time, so a peer's bucket is refilled at most once during it.
    int handled = 0;
    do {
      HandleEvent(ev, now);
      if (++handled % kFlushEvery == 0) enet_host_flush(host);
    } while (enet_host_check_events(host, &ev) > 0);
  }
  static constexpr int kFlushEvery = 16;

  void Service(int timeoutMs) {
    ENetEvent ev;
    // Waits up to timeoutMs for traffic; a negative value counts as no wait.
    int r = enet_host_service(host, &ev, std::uint32_t(std::max(0, timeoutMs)));
    auto now = Clock::now();
    if (r > 0 && settings.batchMicros > 0) {
      Drain(ev, now);
      // Trades a little delay for fewer passes: datagrams arriving during the pause are taken in
      // together afterwards.
      std::this_thread::sleep_for(std::chrono::microseconds(settings.batchMicros));
      r = enet_host_service(host, &ev, 0);
      now = Clock::now();
    }
    // One pass of socket I/O takes in many datagrams; drain their events before the next pass.
    for (int passes = 0; r > 0 && passes < 64; ++passes) {
      // Limited to 64 passes so that steady traffic cannot keep the cluster, the expiries and the
      // list updates below from their turn.
      Drain(ev, now);
      r = enet_host_service(host, &ev, 0);
      now = Clock::now();
    }
    // When the loop stops at its limit, the last service call has already taken an event off the
    // queue; it would be lost if it were not handled here.
    if (r > 0) HandleEvent(ev, now);
    // These steps run in this order so that rooms changed by the directory or by expired slots go
    // out with the same pass. The final flush sends it all now instead of at the next call.
    if (cluster) ServeCluster(now);
    ExpireInactive(now);
    FlushRoomLists();
    PushOnlineCounts(now);
    enet_host_flush(host);
  }
};

RelayServer::RelayServer(ServerSettings settings, ServerLog& log)
    : impl_(std::make_unique<Impl>(std::move(settings), log)) {}

RelayServer::~RelayServer() = default;

bool RelayServer::Start(std::string* error) {
  EnsureEnet();
  ENetAddress address{};
  // Accepts a numeric address only; a host name fails here and is not looked up.
  if (enet_address_set_host_ip(&address, impl_->settings.bindAddress.c_str()) != 0) {
    if (error) *error = "bind address \"" + impl_->settings.bindAddress + "\" is not an IPv4 address";
    return false;
  }
  address.port = impl_->settings.port;
  // The two zeros mean no bandwidth limit in either direction.
  impl_->host = enet_host_create(&address, std::size_t(impl_->settings.limits.maxConnections),
                                 kChannelCount, 0, 0);
  if (!impl_->host) {
    if (error)
      *error = "cannot bind " + impl_->settings.bindAddress + ":" + std::to_string(impl_->settings.port);
    return false;
  }
  // ENet's own defaults (32 MB) would let one peer make the server hold that much per packet. Its
  // cap sits at twice ours so that a message just over our limit is still refused with a log
  // line; anything larger ENet throws away before reassembling it.
  impl_->host->maximumPacketSize = impl_->settings.limits.maxMessageBytes * 2;
  impl_->host->maximumWaitingData = impl_->settings.limits.maxWaitingBytes;
  // One more than our own limit, so the surplus connection reaches OnConnect, where it is logged
  // and counted, instead of being ignored inside ENet.
  impl_->host->duplicatePeers = std::size_t(impl_->settings.limits.maxConnectionsPerAddress) + 1;
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_RCVBUF, impl_->settings.socketBufferBytes);
  enet_socket_set_option(impl_->host->socket, ENET_SOCKOPT_SNDBUF, impl_->settings.socketBufferBytes);
  impl_->log.Write("listening on " + impl_->settings.bindAddress + ":" + std::to_string(port()));
  if (impl_->settings.appIds.empty())
    impl_->log.Write("no application identifiers are accepted; every peer will be refused");
  // Last, because the cluster's own address may be built from the port of the host created above.
  if (!impl_->settings.cluster.empty()) return impl_->StartCluster(error);
  return true;
}

std::uint16_t RelayServer::port() const { return impl_->host ? impl_->host->address.port : 0; }

void RelayServer::Service(int timeoutMs) { impl_->Service(timeoutMs); }

// The wait of 5 ms bounds how long a quiet server takes to notice stop. Relaxed ordering suffices,
// as the flag is used here only to end the loop.
void RelayServer::Run(const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) impl_->Service(5);
  Shutdown();
}

// Does nothing without a host. Peers stay in the map until their disconnect events arrive, which
// is how the loop below knows when everyone has gone.
void RelayServer::Shutdown() {
  if (!impl_->host) return;
  for (auto& [ep, peer] : impl_->peers) enet_peer_disconnect(ep, 0);
  enet_host_flush(impl_->host);
  // Give the disconnections a short while to be acknowledged; stragglers time out on their side.
  auto until = Clock::now() + std::chrono::milliseconds(200);
  ENetEvent ev;
  while (!impl_->peers.empty() && Clock::now() < until) {
    // Calls OnDisconnect directly instead of HandleEvent, so connections and messages that arrive
    // during the shutdown are not served; received packets still have to be freed.
    if (enet_host_service(impl_->host, &ev, 10) > 0) {
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) impl_->OnDisconnect(ev.peer);
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
  }
  impl_->log.Write("stopped");
}

const ServerStats& RelayServer::stats() const { return impl_->stats; }
const ServerSettings& RelayServer::settings() const { return impl_->settings; }

}  // namespace moto::net
