// What the phone asks of the service outside the race: its name, the lobby, rooms and the local
// player's properties. Each is checked against the state and the limits before it is sent.

#include "platform/net/client_session.h"

#include "platform/net/wire_text.h"

namespace moto::net {

// Changes the local copy of the name and properties at once, while lobby and room requests go out
// only from the states that permit them. The ways into a room share StartJoin, which moves the
// session to Joining, and LeaveRoom moves it to Leaving; the lobby requests leave the state as it
// is. A true result means the request was accepted here, not that the server granted it.
void ClientSession::SetNickName(std::string nick) {
  // In other states the name is kept unchecked here, and Connect tests it before opening anything.
  if (isConnectedAndReady() && nick.size() > options_.limits.maxNickNameBytes) {
    Log("nick name not changed: longer than " + std::to_string(options_.limits.maxNickNameBytes) + " bytes");
    return;
  }
  // The server would refuse the connection over it.
  if (const std::string problem = NameProblem(nick); isConnectedAndReady() && !problem.empty()) {
    Log("nick name not changed: it " + problem);
    return;
  }
  nickName_ = std::move(nick);
  if (isConnectedAndReady()) Send(net::SetNickName{nickName_});
  if (auto it = players_.find(localActor_); it != players_.end()) it->second.nickName = nickName_;
}

bool ClientSession::JoinLobby() {
  if (state_ != ClientState::ConnectedToMaster) {
    Log("join lobby ignored in state " + std::string(stateName()));
    return false;
  }
  Send(net::JoinLobby{});
  return true;
}

bool ClientSession::LeaveLobby() {
  if (state_ != ClientState::JoinedLobby) return false;
  Send(net::LeaveLobby{});
  return true;
}

bool ClientSession::StartJoin(std::string_view what, const ClientMessage& request) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) {
    Log(std::string(what) + " ignored in state " + std::string(stateName()));
    return false;
  }
  // Must be read before state_ becomes Joining, or it would always be false.
  joinedFromLobby_ = state_ == ClientState::JoinedLobby;
  Send(request);
  // Blocks a second join while this one is open, and lets HandOver accept a move to another
  // server.
  state_ = ClientState::Joining;
  return true;
}

bool ClientSession::CreateRoom(const net::CreateRoom& options) { return StartJoin("create room", options); }

bool ClientSession::JoinRoom(const std::string& name) { return StartJoin("join room", net::JoinRoom{name}); }

bool ClientSession::JoinRandomRoom() { return StartJoin("join random room", net::JoinRandom{}); }

bool ClientSession::LeaveRoom(bool keepInactive) {
  if (!inRoom()) return false;
  Send(net::LeaveRoom{keepInactive});
  // inRoom() is false from here on, so object messages stop before the server answers.
  state_ = ClientState::Leaving;
  return true;
}

bool ClientSession::SetLocalProperties(const PropertyTable& change) {
  if (!AllFinite(change)) {
    Log("properties not set: a value is not a finite number");
    return false;
  }
  // The limit applies to the merged table, so the merge is tried on a copy; a refusal leaves
  // localProperties_ as it was.
  PropertyTable merged = localProperties_;
  MergeProperties(merged, change);
  if (WireSize(merged) > options_.limits.maxPropertyBytes) {
    Log("properties not set: the table would exceed " + std::to_string(options_.limits.maxPropertyBytes) + " bytes");
    return false;
  }
  MergeProperties(localProperties_, change);
  if (auto it = players_.find(localActor_); it != players_.end())
    it->second.customProperties = localProperties_;
  if (!isConnectedAndReady()) return true;  // sent on the next welcome
  // Only the change travels, not the merged table; outside a room the actor is given as 0.
  Send(SetProperties{inRoom() ? localActor_ : 0, change});
  return true;
}

}  // namespace moto::net
