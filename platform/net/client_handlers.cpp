// What the server's messages do to the room as this phone knows it, one Handle per message, and
// what the listener is told of each.

#include "platform/net/client_session.h"

namespace moto::net {

// Leaves state_ to the caller, and keeps localProperties_, which Welcome sends again on the next
// server.
void ClientSession::ClearRoom() {
  room_ = {};
  playerTtlMs_ = 0;
  localActor_ = 0;
  masterActor_ = 0;
  players_.clear();
  ownViews_.clear();
}

void ClientSession::ApplyDisconnect(SessionListener& l) {
  handOver_.reset();
  quietLobbyJoin_ = false;
  // Read before the state is overwritten. Leaving counts as being in the room, since the server's
  // LeftRoom has not arrived and the listener is still owed OnLeftRoom.
  const bool wasInRoom = inRoom() || state_ == ClientState::Leaving;
  ClearRoom();
  state_ = ClientState::Disconnected;
  // A refusal, when the server sent one, says more than how the transport ended.
  if (!refusal_.empty()) cause_ = "refused by the server: " + refusal_;
  if (wasInRoom) l.OnLeftRoom();
  // The listener gets the bare refusal, while cause_ keeps the prefixed form: "full" against
  // "refused by the server: full". The state is already Disconnected when either callback runs.
  l.OnDisconnected(!refusal_.empty() ? refusal_ : !cause_.empty() ? cause_ : "disconnected");
}

void ClientSession::Apply(const ServerMessage& msg, SessionListener& l) {
  // Overload resolution picks the handler, so a new message type in the variant needs its own
  // Handle.
  std::visit([&](const auto& m) { Handle(m, l); }, msg);
}

void ClientSession::Handle(const Welcome& m, SessionListener& l) {
  everWelcomed_ = true;
  onlineCount_ = m.onlineCount;
  if (!localProperties_.empty()) Send(SetProperties{0, localProperties_});
  if (handOver_) {
    // The room's server: the player arrives with its properties (just sent) and joins.
    Send(net::JoinRoom{handOver_->roomName});
    // No OnConnectedToMaster during a hand-over: to the listener the join it asked for is still
    // under way.
    return;
  }
  state_ = ClientState::ConnectedToMaster;
  l.OnConnectedToMaster();
}

void ClientSession::Handle(const Refused& m, SessionListener&) {
  // Only kept here; ApplyDisconnect reports it when the connection ends.
  refusal_ = m.reason;
  Log("the server refused this phone: " + m.reason);
}

void ClientSession::Handle(const LobbyJoined&, SessionListener& l) {
  // Moves on only from ConnectedToMaster, so an answer that arrives while a join is under way does
  // not undo Joining.
  if (state_ == ClientState::ConnectedToMaster) state_ = ClientState::JoinedLobby;
  // This answers the phone's own rejoin after a failed hand-over, so one reply is swallowed and
  // the next is reported as usual.
  if (quietLobbyJoin_) {
    quietLobbyJoin_ = false;
    return;
  }
  l.OnJoinedLobby();
}

void ClientSession::Handle(const LobbyLeft&, SessionListener& l) {
  if (state_ == ClientState::JoinedLobby) state_ = ClientState::ConnectedToMaster;
  l.OnLeftLobby();
}

void ClientSession::Handle(const RoomList& m, SessionListener& l) { l.OnRoomListUpdate(m.rooms); }

void ClientSession::Handle(const OpFailed& failed, SessionListener& l) {
  OpFailed f = failed;
  if (handOver_) {
    // The room filled or closed during the hand-over. The phone stays on its new server (it
    // serves the same lobby) and goes back to where it was, as after any failed join.
    f.op = handOver_->op;
    // After a hand-over the room is joined by name, even when the listener asked for a random one.
    // Such a failure is turned back into OnJoinRandomFailed with NoRandomRoom, and the message
    // text is kept.
    if (f.op == Operation::JoinRandom) f.code = ErrorCode::NoRandomRoom;
    handOver_.reset();
    if (joinedFromLobby_) {
      Send(net::JoinLobby{});
      // A phone in Joining goes back to JoinedLobby below without waiting for the server's answer,
      // which would otherwise reach the listener as a fresh lobby join.
      quietLobbyJoin_ = true;
    }
  }
  // A failed join leaves the server's lobby membership as it was.
  if (state_ == ClientState::Joining) state_ = joinedFromLobby_ ? ClientState::JoinedLobby : ClientState::ConnectedToMaster;
  // The state is settled before the listener hears of the failure, so it may start another join
  // from inside the callback.
  if (f.op == Operation::CreateRoom) l.OnCreateRoomFailed(f.code, f.message);
  if (f.op == Operation::JoinRoom) l.OnJoinRoomFailed(f.code, f.message);
  if (f.op == Operation::JoinRandom) l.OnJoinRandomFailed(f.code, f.message);
}

void ClientSession::Handle(const JoinedRoom& m, SessionListener& l) {
  handOver_.reset();
  ClearRoom();
  state_ = ClientState::Joined;
  room_ = m.room;
  playerTtlMs_ = m.playerTtlMs;
  localActor_ = m.localActor;
  masterActor_ = m.masterActor;
  for (const auto& p : m.players) {
    Player pl{p.actorNumber, p.nickName, p.properties, p.actorNumber == localActor_, false};
    if (pl.isLocal) pl.customProperties = localProperties_;  // ours are newer than the server's echo
    players_.emplace(p.actorNumber, std::move(pl));
  }
  // A creation covers a run of consecutive view ids: viewId 1001 with viewCount 3 adds 1001, 1002
  // and 1003. They are recorded before OnJoinedRoom, and that call comes before each OnCreated so
  // the listener knows its room first.
  for (const auto& c : m.creations)
    if (c.owner == localActor_)
      for (std::int64_t k = 0; k < c.viewCount; ++k) ownViews_.insert(c.viewId + k);
  l.OnJoinedRoom();
  for (const auto& c : m.creations) l.OnCreated(c);
}

void ClientSession::Handle(const LeftRoom&, SessionListener& l) {
  ClearRoom();
  // The phone lands outside the lobby, even if it had joined the room from there.
  state_ = ClientState::ConnectedToMaster;
  l.OnLeftRoom();
  l.OnConnectedToMaster();
}

void ClientSession::Handle(const PlayerEntered& m, SessionListener& l) {
  if (!inRoom()) return;
  // Adds the player or overwrites an entry with the same number. The count is then taken from the
  // list rather than raised by one, so a repeated entry is not counted twice.
  Player& pl = players_[m.player.actorNumber];
  pl = Player{m.player.actorNumber, m.player.nickName, m.player.properties, false, false};
  room_.playerCount = std::int64_t(PlayerList().size());
  l.OnPlayerEnteredRoom(pl);
}

void ClientSession::Handle(const PlayerLeft& m, SessionListener& l) {
  if (!inRoom()) return;
  auto it = players_.find(m.actorNumber);
  if (it == players_.end()) return;
  // Copied before the erase, so the listener gets a valid player while the list already lacks
  // them. Inactive players are removed from the list too.
  Player gone = it->second;
  gone.isInactive = m.inactive;
  players_.erase(it);
  room_.playerCount = std::int64_t(PlayerList().size());
  l.OnPlayerLeftRoom(gone);
}

void ClientSession::Handle(const MasterChanged& m, SessionListener& l) {
  if (!inRoom()) return;
  // Stored even when that player is not known here; only the callback needs the entry.
  masterActor_ = m.actorNumber;
  if (auto* p = FindPlayer(masterActor_)) l.OnMasterClientSwitched(*p);
}

void ClientSession::Handle(const PropertiesChanged& m, SessionListener& l) {
  if (!inRoom()) return;
  auto it = players_.find(m.actorNumber);
  if (it == players_.end()) return;
  // The local player's own properties are newer than this echo, so they are not merged, but the
  // listener is still told.
  if (!it->second.isLocal) MergeProperties(it->second.customProperties, m.changed);
  l.OnPlayerPropertiesUpdate(it->second, m.changed);
}

void ClientSession::Handle(const NickChanged& m, SessionListener& l) {
  if (!inRoom()) return;
  auto it = players_.find(m.actorNumber);
  if (it == players_.end()) return;
  it->second.nickName = m.nickName;
  l.OnNickNameChanged(it->second);
}

void ClientSession::Handle(const CallRelayed& m, SessionListener& l) {
  // Room traffic that arrives while the phone is in no room is dropped, here and in the handlers
  // below that test inRoom.
  if (inRoom()) l.OnCall(m);
}

void ClientSession::Handle(const Created& m, SessionListener& l) {
  if (inRoom()) l.OnCreated(m.info);
}

void ClientSession::Handle(const Destroyed& m, SessionListener& l) {
  if (inRoom()) l.OnDestroyed(m.viewId);
}

void ClientSession::Handle(const StreamRelayed& m, SessionListener& l) {
  if (inRoom()) l.OnStream(m);
}

void ClientSession::Handle(const OnlineCount& m, SessionListener& l) {
  onlineCount_ = m.count;
  l.OnOnlineCountChanged(m.count);
}

void ClientSession::Handle(const MoveTo& m, SessionListener& l) { HandOver(m, l); }

std::vector<const Player*> ClientSession::PlayerList() const {
  // Points into players_, so use the result at once: a later message may erase or replace the
  // entries.
  std::vector<const Player*> out;
  out.reserve(players_.size());
  for (const auto& [a, p] : players_) out.push_back(&p);
  return out;
}

// Null once ClearRoom has emptied the list.
const Player* ClientSession::LocalPlayer() const { return FindPlayer(localActor_); }

const Player* ClientSession::FindPlayer(std::int64_t actor) const {
  auto it = players_.find(actor);
  return it == players_.end() ? nullptr : &it->second;
}

}  // namespace moto::net
