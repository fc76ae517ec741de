#pragma once

// What the relay holds while it runs, shared by its parts: the peers, the lobbies with their
// rooms and players, and the server's own state. Only the relay's sources include it.
//
//   relay_server.cpp    the socket, connections, sending and refusals, the service loop
//   relay_handlers.cpp  one handler per message a phone sends
//   relay_rooms.cpp     lobbies and their room lists; rooms, their players and inactive slots
//   relay_cluster.cpp   the link to the cluster's room directory
//   relay_admission.cpp what a peer may hold before it has said hello

#include <enet/enet.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/net/cluster_directory.h"
#include "platform/net/protocol.h"
#include "platform/net/relay_server.h"
#include "platform/net/room_listing.h"

namespace moto::net::relay {

using Clock = std::chrono::steady_clock;

struct Room;
struct Lobby;

struct Peer {
  ENetPeer* enet = nullptr;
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
  Clock::time_point helloDue;  // when a peer that has not said hello is let go
  Clock::time_point nextFullList;  // the whole room list is not sent to it again before this
  bool fullListDue = false;        // in the lobby, waiting for the whole room list
};

/// What the admission guard last saw in one of ENet's peer slots.
struct SlotSeen {
  std::uint32_t connectID = 0;  // ENet's identity of the connection attempt in the slot
  bool halfOpen = false;        // the handshake was not answered when last looked at
  Clock::time_point since;      // when the attempt was first seen
};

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
  std::int64_t nextActor = 1;
  std::int64_t master = 0;
  std::map<std::int64_t, Player> players;  // by actor number, inactive ones included
  std::vector<CreationInfo> creations;     // in the order they were made, replayed to joiners
  std::unordered_map<std::int64_t, std::int64_t> viewOwner;  // every view of every creation
  bool listed = false;  // as last announced to the lobby's members
  std::uint64_t order = 0;  // creation order, for join random
  std::int64_t createdMs = 0;  // wall clock, ms since the epoch: comparable across a cluster's servers

  int ActiveCount() const {
    int n = 0;
    for (const auto& [a, p] : players) n += p.active();
    return n;
  }
  bool Listable() const {
    return IsListable(isOpen, isVisible, ActiveCount(), std::int64_t(players.size()), maxPlayers);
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

struct Lobby {
  std::string key;  // for log lines: app version / region
  std::string fullKey;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
  std::unordered_set<Peer*> members;
  std::map<std::string, RoomInfo> pendingChanges;  // room list changes not yet sent
  // Greeted peers that named this lobby's version and region. Those are peer-chosen text, so a
  // lobby nobody uses any more is let go, or a stream of hellos would grow the server for good.
  int peers = 0;
};

struct InactiveDeadline {
  Clock::time_point when;
  std::string lobbyKey;
  std::string roomName;
  std::int64_t actor = 0;
  std::uint64_t peerId = 0;
};

/// Other servers' rooms by lobby key and name, as last read from the cluster's directory.
using RemoteRooms = std::map<std::string, std::map<std::string, DirectoryRoom, std::less<>>, std::less<>>;

}  // namespace moto::net::relay

namespace moto::net {

struct RelayServer::Impl {
  using Clock = relay::Clock;
  using Peer = relay::Peer;
  using Player = relay::Player;
  using Room = relay::Room;
  using Lobby = relay::Lobby;

  ServerSettings settings;
  ServerLog& log;
  ServerStats stats;
  ENetHost* host = nullptr;
  DecodeLimits decodeLimits;
  std::unordered_map<ENetPeer*, std::unique_ptr<Peer>> peers;
  std::unordered_map<std::uint64_t, Peer*> peersById;
  std::map<std::string, std::unique_ptr<Lobby>, std::less<>> lobbies;
  std::unordered_map<std::uint32_t, int> connectionsPerHost;
  std::map<std::string, std::int64_t, std::less<>> onlinePerApp;
  std::set<std::string> onlineDirty;
  Clock::time_point lastOnlinePush;
  std::vector<relay::InactiveDeadline> deadlines;
  Clock::time_point lastDeadlineCheck;
  std::uint64_t nextPeerId = 1;
  std::uint64_t nextRoomOrder = 1;
  std::set<Lobby*> listDirty;
  std::set<std::uint64_t> fullListsDue;  // peer ids of lobby members still owed the whole list

  // ---- admission: peers that have not said hello (relay_admission.cpp) ----
  std::vector<relay::SlotSeen> slotsSeen;  // by ENet peer slot
  std::unordered_map<std::uint32_t, int> ungreetedPerHost;  // connected peers without a hello
  int ungreeted = 0;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> helloDeadlines;  // by time, with the peer id
  Clock::time_point lastGuard;
  std::uint64_t handshakesReset = 0;  // since the last report
  Clock::time_point lastResetReport;

  // ---- the cluster (all empty without one) ----
  std::unique_ptr<ClusterDirectory> cluster;
  std::string selfAddress;
  relay::RemoteRooms remote;
  std::map<std::string, std::int64_t, std::less<>> remoteOnline;
  Clock::time_point lastPublish;
  bool directoryDirty = true;  // the rooms or counts changed since the last snapshot
  Clock::time_point lastGoodRead;
  struct PendingCreate {
    std::uint64_t peerId = 0;
    CreateRoom options;  // the name is final
    std::string lobbyKey;
  };
  std::map<std::uint64_t, PendingCreate> pendingCreates;  // by ticket
  std::uint64_t nextTicket = 1;

  Impl(ServerSettings s, ServerLog& l);
  ~Impl();
  std::uint16_t port() const { return host ? host->address.port : 0; }

  // ---- the socket, connections and the loop (relay_server.cpp) ----
  void OnConnect(ENetPeer* ep);
  void OnDisconnect(ENetPeer* ep);
  void PushOnlineCounts(Clock::time_point now);
  void HandleEvent(const ENetEvent& ev, Clock::time_point now);
  void Drain(ENetEvent& ev, Clock::time_point now);
  void Service(int timeoutMs);
  static constexpr int kFlushEvery = 16;
  /// How often the waits of reliable messages are looked at (KeepRetriesFrequent), ms: well
  /// within the longest wait, and cheap beside a pass over thousands of peers.
  static constexpr int kRetrySweepMs = 100;
  Clock::time_point lastRetrySweep;

  // ---- admission (relay_admission.cpp) ----
  /// Whether a new connection may stay: refuses it when its address holds too many peers.
  bool Admit(Peer& p);
  void Greeted(Peer& p);
  void ForgetUngreeted(const Peer& p);
  void GuardHandshakes(Clock::time_point now);
  void ResetStaleHandshakes(Clock::time_point now);
  void LetGoSilentPeers(Clock::time_point now);

  // ---- sending and refusals (relay_server.cpp) ----
  void SendTo(Peer& p, const Bytes& bytes, std::uint8_t channel = kReliableChannel, bool reliable = true);
  void Send(Peer& p, const ServerMessage& m) { SendTo(p, Encode(m)); }
  /// One packet shared by all recipients (ENet counts its references).
  template <class Filter>
  std::size_t Broadcast(Room& room, const Bytes& bytes, Filter include, std::uint8_t channel, bool reliable) {
    ENetPacket* pkt = nullptr;
    std::size_t sent = 0;
    for (auto& [actor, pl] : room.players) {
      if (!pl.active() || pl.peer->refused || !include(pl)) continue;
      if (!pkt) pkt = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      if (enet_peer_send(pl.peer->enet, channel, pkt) == 0) ++sent;
    }
    if (pkt && pkt->referenceCount == 0) enet_packet_destroy(pkt);
    return sent;
  }
  void BroadcastAll(Room& room, const ServerMessage& m);
  void BroadcastOthers(Room& room, std::int64_t except, const ServerMessage& m);
  void Refuse(Peer& p, const std::string& reason);
  void Drop(Peer& p, const char* what, const std::string& reason);
  void Fail(Peer& p, Operation op, ErrorCode code, std::string message);

  // ---- messages from phones (relay_handlers.cpp) ----
  bool TakeToken(Peer& p, Clock::time_point now);
  /// Names (of rooms, players, lobbies, methods, templates) are shown and logged: they must be
  /// text without control characters. Refuses the peer otherwise.
  bool CheckName(Peer& p, const char* what, const std::string& text);
  void OnReceive(Peer& p, const ENetPacket& pkt, Clock::time_point now);
  void Handle(Peer& p, const Hello& m, std::size_t);
  void Handle(Peer& p, const JoinLobby&, std::size_t);
  void Handle(Peer& p, const LeaveLobby&, std::size_t);
  void Handle(Peer& p, const CreateRoom& m, std::size_t);
  void Handle(Peer& p, const JoinRoom& m, std::size_t);
  void Handle(Peer& p, const JoinRandom&, std::size_t);
  void Handle(Peer& p, const LeaveRoom& m, std::size_t);
  void Handle(Peer& p, const SetProperties& m, std::size_t);
  void Handle(Peer& p, const SetNickName& m, std::size_t);
  void Handle(Peer& p, const Call& m, std::size_t);
  void Handle(Peer& p, const Create& m, std::size_t);
  void Handle(Peer& p, const Destroy& m, std::size_t);
  void Handle(Peer& p, const Stream& m, std::size_t bytes);

  // ---- lobbies and their room lists (relay_rooms.cpp) ----
  Lobby& LobbyFor(const std::string& appId, const std::string& version, const std::string& region);
  void NoteRoomChanged(Room& room);
  /// Tells the lobby's members that a room they may have been shown is gone.
  void AnnounceGone(Lobby& lobby, RoomInfo info);
  void FlushRoomLists();
  /// Every room the lobby lists, this server's and the cluster's.
  RoomList FullRoomList(const Lobby& lobby) const;
  /// Sends the whole list to the peer when its pace allows, else leaves it owed.
  void SendFullRoomList(Peer& p, Clock::time_point now);
  void SendOwedRoomLists(Clock::time_point now);
  void EnterLobby(Peer& p);
  void ExitLobby(Peer& p, bool answer);
  /// The peer is gone: its lobby goes too when no other peer holds it.
  void ReleaseLobby(Lobby& lobby);

  // ---- rooms and their players (relay_rooms.cpp) ----
  bool CheckRoomName(Peer& p, const std::string& name);
  /// A peer in a room, or waiting for one it asked to create, may not ask for another: fails `op`.
  bool BusyWithARoom(Peer& p, Operation op);
  void CreateRoomFor(Peer& p, const CreateRoom& m);
  std::string NameForNewRoom(const Lobby& lobby);
  void MakeRoom(Peer& p, const CreateRoom& m, const std::string& name);
  void JoinRoomFor(Peer& p, const std::string& name, Operation op);
  void JoinRandomFor(Peer& p);
  JoinedRoom Snapshot(Room& r, std::int64_t localActor);
  void Enter(Peer& p, Room& r);
  void Reenter(Peer& p, Room& r, Player& pl);
  void Seat(Peer& p, Room& r, Player& pl);
  void ExitRoom(Peer& p, bool keepInactive);
  void RemovePlayerForGood(Room& r, std::int64_t actor);
  void RemoveCreation(Room& r, std::int64_t rootViewId, bool announce);
  void PassMaster(Room& r);
  void RemoveRoom(Room& r);
  void DropInactiveSlotsOf(std::uint64_t peerId);
  void ExpireInactive(Clock::time_point now);

  // ---- the cluster's directory (relay_cluster.cpp) ----
  bool StartCluster(std::string* error);
  std::int64_t OnlineOf(const std::string& app);
  const DirectoryRoom* FindRemote(const std::string& lobbyKey, const std::string& name) const;
  const DirectoryRoom* OldestRemote(const Lobby& lobby) const;
  bool NamePending(const std::string& lobbyKey, const std::string& name) const;
  /// Asks the directory for the room's name; the room is made when the answer comes back.
  void ReserveAndCreate(Peer& p, const CreateRoom& m, const std::string& name);
  void HandOver(Peer& p, const DirectoryRoom& d, Operation op);
  void ServeCluster(Clock::time_point now);
  ServerEntry Entry() const;
  void FinishCreate(const ClusterDirectory::Answer& a);
  void ApplyView(DirectoryView view, Clock::time_point now);
  void ApplyRemoteRooms(relay::RemoteRooms next);
  void ApplyRemoteOnline(const std::map<std::string, std::int64_t>& online);
};

}  // namespace moto::net
