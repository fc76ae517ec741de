// Lobbies and their room lists; rooms, their players, the master client and inactive slots.

#include <algorithm>

#include "platform/net/relay_state.h"
#include "platform/net/wire_text.h"

namespace moto::net {

// ---- lobbies and their room lists ----

RelayServer::Impl::Lobby& RelayServer::Impl::LobbyFor(const std::string& appId, const std::string& version,
                                                      const std::string& region) {
  // Peers that differ in application, version or region get different lobbies and cannot see each
  // other's rooms. With "app", "1.2" and "eu" the full key is "app|1.2|eu", which the directory
  // and the inactive deadlines use, and the short key for the log is "1.2/eu".
  std::string key = appId + "|" + version + "|" + region;
  auto it = lobbies.find(key);
  if (it == lobbies.end()) {
    // Held by pointer so that the Lobby's address stays put: peers, rooms and listDirty all keep
    // raw pointers or references to it.
    auto l = std::make_unique<Lobby>();
    l->key = version + "/" + region;
    l->fullKey = key;
    it = lobbies.emplace(key, std::move(l)).first;
    ++stats.lobbies;
  }
  return *it->second;
}

// To be called after a change to a room's players or state. The directory is marked even for a
// room that is not listed, because Entry publishes every room.
void RelayServer::Impl::NoteRoomChanged(Room& room) {
  directoryDirty = true;
  const bool listable = room.Listable();
  if (!listable && !room.listed) return;  // never shown, nothing to take back
  room.listed = listable;
  // Keyed by name, so several changes between two flushes collapse into the latest. A listed room
  // that stops being listable is still queued this once, so that the lobby hears of it.
  room.lobby->pendingChanges[room.name] = room.Info();
  listDirty.insert(room.lobby);
}

void RelayServer::Impl::AnnounceGone(Lobby& lobby, RoomInfo info) {
  info.removedFromList = true;
  info.playerCount = 0;
  // std::move is only a cast here: info.name is still intact when it serves as the key, and the
  // assignment that empties info runs last.
  lobby.pendingChanges[info.name] = std::move(info);
  listDirty.insert(&lobby);
}

void RelayServer::Impl::FlushRoomLists() {
  for (Lobby* lobby : listDirty) {
    if (lobby->pendingChanges.empty()) continue;
    RoomList list;
    for (auto& [name, info] : lobby->pendingChanges) list.rooms.push_back(info);
    // Cleared even when nobody is in the lobby to hear it: whoever enters later gets the whole
    // list from FullRoomList.
    lobby->pendingChanges.clear();
    if (lobby->members.empty()) continue;
    Bytes bytes = Encode(ServerMessage{list});
    // A member still owed the whole list gets these changes with it.
    for (Peer* m : lobby->members)
      if (!m->fullListDue) SendTo(*m, bytes);
  }
  listDirty.clear();
}

RoomList RelayServer::Impl::FullRoomList(const Lobby& lobby) const {
  RoomList full;
  for (auto& [name, room] : lobby.rooms)
    if (room->listed) full.rooms.push_back(room->Info());
  // A room here hides another server's room of the same name, so a name appears once in the list.
  if (auto it = remote.find(lobby.fullKey); it != remote.end())
    for (auto& [name, d] : it->second)
      if (!d.info.removedFromList && !lobby.rooms.count(name)) full.rooms.push_back(d.info);
  return full;
}

void RelayServer::Impl::SendFullRoomList(Peer& p, Clock::time_point now) {
  // Too soon after the last whole list: the peer is only marked as owed one, and SendOwedRoomLists
  // tries again. The list is built when it is finally sent, so it is current then.
  if (now < p.nextFullList) {
    p.fullListDue = true;
    fullListsDue.insert(p.id);
    return;
  }
  p.fullListDue = false;
  fullListsDue.erase(p.id);
  const Bytes bytes = Encode(ServerMessage{FullRoomList(*p.lobby)});
  SendTo(p, bytes);
  const auto& l = settings.limits;
  // The next whole list waits for the longer of the fixed interval and the time this one takes at
  // the permitted byte rate. With 1000 ms and 20000 bytes a second, a list of 50000 bytes costs
  // 2500 ms, while one of 5000 bytes would cost 250 ms and so waits the full 1000.
  const double paced = std::max(double(l.roomListIntervalMs), 1000.0 * double(bytes.size()) / l.roomListBytesPerSecond);
  p.nextFullList = now + std::chrono::microseconds(std::int64_t(paced * 1000));
}

void RelayServer::Impl::SendOwedRoomLists(Clock::time_point now) {
  if (fullListsDue.empty()) return;
  // Iterates over a copy, because SendFullRoomList erases from and inserts into fullListsDue. A
  // peer whose time has not come simply stays in the set.
  const std::set<std::uint64_t> owed = fullListsDue;
  for (std::uint64_t id : owed) {
    auto it = peersById.find(id);
    if (it == peersById.end() || !it->second->inLobby) {
      fullListsDue.erase(id);
      continue;
    }
    SendFullRoomList(*it->second, now);
  }
}

void RelayServer::Impl::EnterLobby(Peer& p) {
  if (p.room) return Drop(p, "JoinLobby", "the peer is in a room");
  Send(p, LobbyJoined{});
  // A join sent again without a leave: the peer has the list, and every change since, or is
  // owed it already.
  if (p.inLobby) return;
  p.inLobby = true;
  p.lobby->members.insert(&p);
  // Each join would otherwise answer with the whole list: a leave and a join, a few bytes each,
  // within the peer's message rate, would have the server send hundreds of KB a second to it.
  SendFullRoomList(p, Clock::now());
}

// Does nothing for a peer that is not in the lobby. nextFullList is left alone on purpose:
// resetting it would let a leave and a join get round the pacing of whole lists.
void RelayServer::Impl::ExitLobby(Peer& p, bool answer) {
  if (!p.inLobby) return;
  p.inLobby = false;
  p.fullListDue = false;
  fullListsDue.erase(p.id);
  p.lobby->members.erase(&p);
  if (answer) Send(p, LobbyLeft{});
}

void RelayServer::Impl::ReleaseLobby(Lobby& lobby) {
  // A room lives only while one of its players is here, and each of them holds the lobby.
  if (--lobby.peers > 0 || !lobby.rooms.empty()) return;
  // listDirty holds raw pointers, so the lobby must leave it before it is destroyed, or the next
  // FlushRoomLists would follow a dangling one.
  listDirty.erase(&lobby);
  --stats.lobbies;
  lobbies.erase(lobby.fullKey);  // destroys lobby
}

// ---- making and finding rooms ----

bool RelayServer::Impl::CheckRoomName(Peer& p, const std::string& name) {
  if (name.size() > settings.limits.maxRoomNameBytes) {
    Refuse(p, "room name of " + std::to_string(name.size()) + " bytes is too long");
    return false;
  }
  return CheckName(p, "room name", name);
}

// Sends the failure itself, so callers just return. A peer waiting for the directory's answer has
// no room yet, and p.creating is what stops it from starting a second one meanwhile.
bool RelayServer::Impl::BusyWithARoom(Peer& p, Operation op) {
  if (p.room) Fail(p, op, ErrorCode::NotAllowed, "already in a room");
  else if (p.creating) Fail(p, op, ErrorCode::NotAllowed, "already creating a room");
  return p.room || p.creating;
}

std::string RelayServer::Impl::NameForNewRoom(const Lobby& lobby) {
  // Unique within its lobby; in a cluster the server's port keeps its names apart from the other
  // servers'.
  const std::string prefix = cluster ? "room-" + std::to_string(port()) + "-" : "room-";
  std::string name;
  // Skips numbers whose name a player already chose. The counter is shared with Room::order, so
  // numbers have gaps: a room named room-7 may get order 8.
  do name = prefix + std::to_string(nextRoomOrder++);
  while (lobby.rooms.count(name));
  return name;
}

void RelayServer::Impl::CreateRoomFor(Peer& p, const CreateRoom& m) {
  if (!CheckRoomName(p, m.name) || BusyWithARoom(p, Operation::CreateRoom)) return;
  if (m.maxPlayers < 0 || m.playerTtlMs < 0)
    return Fail(p, Operation::CreateRoom, ErrorCode::InvalidArgument, "negative room option");
  // roomsCreated counts the peer's rooms that still exist, since RemoveRoom lowers it again.
  if (p.roomsCreated >= settings.limits.maxRoomsPerPeer || stats.rooms.load() >= std::uint64_t(settings.limits.maxRooms))
    return Fail(p, Operation::CreateRoom, ErrorCode::TooManyRooms, "too many rooms");
  const std::string name = m.name.empty() ? NameForNewRoom(*p.lobby) : m.name;
  if (p.lobby->rooms.count(name))
    return Fail(p, Operation::CreateRoom, ErrorCode::RoomNameTaken, "a room of that name exists");
  // In a cluster no room exists when this returns. FinishCreate calls MakeRoom once the directory
  // grants the name, after checking again that the peer is still there, in the same lobby and
  // without a room.
  if (cluster) return ReserveAndCreate(p, m, name);
  MakeRoom(p, m, name);
}

// The caller must have made sure that the name is free in this lobby: on a duplicate, emplace
// would not insert the room and r would refer to nothing.
void RelayServer::Impl::MakeRoom(Peer& p, const CreateRoom& m, const std::string& name) {
  auto room = std::make_unique<Room>();
  room->name = name;
  room->lobby = p.lobby;
  room->creatorPeerId = p.id;
  const std::int64_t cap = settings.limits.maxPlayersPerRoom;
  // Zero means as many as the server allows. With a cap of 16, requests for 0 and 40 both give 16,
  // and 4 stays 4.
  room->maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > cap) ? cap : m.maxPlayers;
  room->playerTtlMs = std::min<std::int64_t>(m.playerTtlMs, settings.limits.maxPlayerTtlMs);
  room->isOpen = m.isOpen;
  room->isVisible = m.isVisible;
  room->order = nextRoomOrder++;
  // Wall-clock time, because Entry publishes it to the other servers, where this server's own
  // order counter would mean nothing.
  room->createdMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
  Room& r = *room;
  p.lobby->rooms.emplace(name, std::move(room));
  ++p.roomsCreated;
  ++stats.rooms;
  log.Write("room created " + Quoted(name) + " in " + p.lobby->key + " by peer " + std::to_string(p.id) + " (max " +
            std::to_string(r.maxPlayers) + ", ttl " + std::to_string(r.playerTtlMs) + " ms)");
  Enter(p, r);
}

void RelayServer::Impl::JoinRoomFor(Peer& p, const std::string& name, Operation op) {
  if (BusyWithARoom(p, op)) return;
  auto it = p.lobby->rooms.find(name);
  if (it == p.lobby->rooms.end()) {
    if (const DirectoryRoom* d = FindRemote(p.lobby->fullKey, name)) {
      if (!d->info.isOpen) return Fail(p, op, ErrorCode::RoomClosed, "the room is closed");
      // The slots published by a server include those kept for inactive players, just as in the
      // local check below.
      if (d->slots >= d->info.maxPlayers) return Fail(p, op, ErrorCode::RoomFull, "the room is full");
      return HandOver(p, *d, op);
    }
    return Fail(p, op, ErrorCode::RoomNotFound, "no such room");
  }
  Room& r = *it->second;
  // A player who left with keep-inactive takes its own slot back, on the same connection.
  for (auto& [actor, pl] : r.players) {
    // Comes before the closed and full checks: the player already holds a place, so neither can
    // keep it out. The match is by peer id, so a new connection cannot claim the slot.
    if (!pl.active() && pl.peerId == p.id) return Reenter(p, r, pl);
  }
  if (!r.isOpen) return Fail(p, op, ErrorCode::RoomClosed, "the room is closed");
  // Inactive slots count: with a maximum of 4, three active players and one kept slot make the
  // room full.
  if (std::int64_t(r.players.size()) >= r.maxPlayers) return Fail(p, op, ErrorCode::RoomFull, "the room is full");
  Enter(p, r);
}

void RelayServer::Impl::JoinRandomFor(Peer& p) {
  if (BusyWithARoom(p, Operation::JoinRandom)) return;
  Room* best = nullptr;
  for (auto& [name, room] : p.lobby->rooms)
    if (room->Listable() && (!best || room->order < best->order)) best = room.get();
  if (best) return Enter(p, *best);
  // A room of this server is preferred (no hand-over); else the cluster's oldest open one.
  if (const DirectoryRoom* far = OldestRemote(*p.lobby)) return HandOver(p, *far, Operation::JoinRandom);
  Fail(p, Operation::JoinRandom, ErrorCode::NoRandomRoom, "no open room with a free place");
}

// ---- players coming and going ----

JoinedRoom RelayServer::Impl::Snapshot(Room& r, std::int64_t localActor) {
  // What a newcomer needs to build the room. Inactive players are left out, but their creations
  // are included, since those stay until the slot expires.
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

void RelayServer::Impl::Enter(Peer& p, Room& r) {
  Player pl;
  // Numbers are not reused within a room, so a newcomer cannot inherit the view identities of
  // someone who left.
  pl.actor = r.nextActor++;
  pl.properties = p.properties;
  pl.peerId = p.id;
  Seat(p, r, r.players.emplace(pl.actor, pl).first->second);
}

void RelayServer::Impl::Reenter(Peer& p, Room& r, Player& pl) {
  // The old deadline must go. With slots kept for 60 s, a player who leaves at 0 s, returns at 10
  // s and leaves again at 50 s would otherwise lose the slot at 60 s instead of 110 s.
  deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(),
                                 [&](const relay::InactiveDeadline& d) {
                                   return d.peerId == p.id && d.roomName == r.name && d.actor == pl.actor;
                                 }),
                  deadlines.end());
  Seat(p, r, pl);
}

/// The peer takes its place in the room (a new one or its own inactive one) and everybody is told.
void RelayServer::Impl::Seat(Peer& p, Room& r, Player& pl) {
  // A peer in a room gets no room lists. It leaves the lobby's members without a LobbyLeft, as it
  // did not ask to leave.
  ExitLobby(p, false);
  pl.peer = &p;
  pl.nickName = p.nickName;
  p.room = &r;
  p.actor = pl.actor;
  // Zero means no master yet, so the first player to enter becomes it. This precedes the snapshot,
  // which carries the master's number.
  if (r.master == 0) r.master = pl.actor;
  Send(p, Snapshot(r, pl.actor));
  BroadcastOthers(r, pl.actor, PlayerEntered{PlayerInfo{pl.actor, pl.nickName, pl.properties}});
  NoteRoomChanged(r);
}

/// The peer leaves its room: its slot is kept when asked for and the room keeps slots, else the
/// player leaves for good and its creations are removed on every phone.
void RelayServer::Impl::ExitRoom(Peer& p, bool keepInactive) {
  Room& r = *p.room;
  auto it = r.players.find(p.actor);
  // The peer is detached first and its number saved, since the rest of the method works on the
  // room alone.
  p.room = nullptr;
  const std::int64_t actor = p.actor;
  p.actor = 0;
  if (it == r.players.end()) return;
  const bool keep = keepInactive && r.playerTtlMs > 0;
  if (keep) {
    it->second.peer = nullptr;
    it->second.inactiveUntil = Clock::now() + std::chrono::milliseconds(r.playerTtlMs);
    // Names the room by its keys rather than by a pointer, because the room may be destroyed
    // before the time is up.
    deadlines.push_back({it->second.inactiveUntil, r.lobby->fullKey, r.name, actor, p.id});
  }
  BroadcastOthers(r, actor, PlayerLeft{actor, keep});
  if (!keep) RemovePlayerForGood(r, actor);
  // Must come after the slot was emptied or erased, or PassMaster could pick the player who is
  // leaving.
  if (r.master == actor) PassMaster(r);
  // Kept slots do not hold a room open: when the last active player leaves, the room goes at once
  // with any inactive slots. RemoveRoom destroys r, so nothing may touch it afterwards.
  if (r.ActiveCount() == 0) return RemoveRoom(r);
  NoteRoomChanged(r);
}

void RelayServer::Impl::RemovePlayerForGood(Room& r, std::int64_t actor) {
  r.players.erase(actor);
  // The identities are collected first, because RemoveCreation erases from the very list being
  // walked.
  std::vector<std::int64_t> gone;
  for (auto& c : r.creations)
    if (c.owner == actor) gone.push_back(c.viewId);
  for (std::int64_t id : gone) RemoveCreation(r, id, true);
}

void RelayServer::Impl::RemoveCreation(Room& r, std::int64_t rootViewId, bool announce) {
  auto it = std::find_if(r.creations.begin(), r.creations.end(),
                         [&](const CreationInfo& c) { return c.viewId == rootViewId; });
  if (it == r.creations.end()) return;
  // Frees every view of the creation: a root of 3001 with 3 views gives up 3001, 3002 and 3003.
  // This must happen before the erase, which invalidates the iterator.
  for (std::int64_t k = 0; k < it->viewCount; ++k) r.viewOwner.erase(it->viewId + k);
  r.creations.erase(it);
  if (announce) BroadcastAll(r, Destroyed{rootViewId});
}

void RelayServer::Impl::PassMaster(Room& r) {
  r.master = 0;
  for (auto& [a, pl] : r.players)
    if (pl.active()) {
      r.master = a;
      break;
    }
  // With no active player left the master stays 0 and nothing is sent.
  if (r.master != 0) BroadcastAll(r, MasterChanged{r.master});
}

void RelayServer::Impl::RemoveRoom(Room& r) {
  Lobby& lobby = *r.lobby;
  if (r.listed)
    AnnounceGone(lobby, r.Info());
  else
    lobby.pendingChanges.erase(r.name);
  // The creator may have disconnected before its room ended, so it is looked up by id instead of
  // kept as a pointer.
  if (auto it = peersById.find(r.creatorPeerId); it != peersById.end()) --it->second->roomsCreated;
  log.Write("room removed " + Quoted(r.name) + " in " + lobby.key);
  if (cluster) cluster->Release(lobby.fullKey, r.name);
  directoryDirty = true;
  --stats.rooms;
  lobby.rooms.erase(r.name);  // destroys r
}

// ---- inactive slots ----

void RelayServer::Impl::DropInactiveSlotsOf(std::uint64_t peerId) {
  bool any = false;
  // Slots are reclaimed by peer id, so once that peer is gone nobody can take them back. Their
  // deadlines are moved to the clock's epoch, which makes them overdue.
  for (auto& d : deadlines)
    if (d.peerId == peerId) d.when = Clock::time_point{}, any = true;
  if (any) {
    // Resets the 20 ms throttle in ExpireInactive, which could otherwise return without doing
    // anything.
    lastDeadlineCheck = {};
    ExpireInactive(Clock::now());
  }
}

void RelayServer::Impl::ExpireInactive(Clock::time_point now) {
  if (deadlines.empty() || now - lastDeadlineCheck < std::chrono::milliseconds(20)) return;
  lastDeadlineCheck = now;
  // Expired entries are moved out of deadlines before any room is touched, so the handling below
  // does not run inside the erase.
  std::vector<relay::InactiveDeadline> due;
  deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(),
                                 [&](const relay::InactiveDeadline& d) {
                                   if (d.when > now) return false;
                                   due.push_back(d);
                                   return true;
                                 }),
                  deadlines.end());
  for (const auto& d : due) {
    auto lit = lobbies.find(d.lobbyKey);
    if (lit == lobbies.end()) continue;
    auto rit = lit->second->rooms.find(d.roomName);
    if (rit == lit->second->rooms.end()) continue;
    Room& r = *rit->second;
    auto pit = r.players.find(d.actor);
    // A slot that is gone or taken again is left alone.
    if (pit == r.players.end() || pit->second.active()) continue;
    // The slot's time is up: the player leaves for good, with its objects.
    BroadcastAll(r, PlayerLeft{d.actor, false});
    RemovePlayerForGood(r, d.actor);
    // The freed slot lowers the number of places taken, so the room's state is announced anew. The
    // room itself stays, since it still has an active player.
    NoteRoomChanged(r);
  }
}

}  // namespace moto::net
