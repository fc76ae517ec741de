#include "platform/net/client_session.h"

#include <enet/enet.h>

#include <cmath>

#include "platform/net/enet_util.h"
#include "platform/net/wire_text.h"

namespace moto::net {

std::string_view StateName(ClientState s) {
  switch (s) {
    case ClientState::PeerCreated: return "PeerCreated";
    case ClientState::ConnectingToMaster: return "ConnectingToMaster";
    case ClientState::ConnectedToMaster: return "ConnectedToMaster";
    case ClientState::JoinedLobby: return "JoinedLobby";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Leaving: return "Leaving";
    case ClientState::Disconnecting: return "Disconnecting";
    case ClientState::Disconnected: return "Disconnected";
  }
  return "?";
}

ClientSession::ClientSession(SessionOptions options, LogSink log)
    : options_(std::move(options)), log_(std::move(log)), faultRng_(options_.faults.seed) {
  decodeLimits_.maxMessageBytes = options_.maxIncomingBytes;
  decodeLimits_.maxContainer = 4096;
  decodeLimits_.maxString = 65536;
  toClientLoss_ = options_.faults.toClient.loss;
}

ClientSession::~ClientSession() { Abandon(); }

void ClientSession::Log(std::string_view line) const {
  if (log_) log_(line);
}

int ClientSession::DropIncoming(_ENetHost* host, _ENetEvent*) {
  // The client's host has exactly one peer, the server, whose data is this session.
  auto* self = static_cast<ClientSession*>(host->peers[0].data);
  if (!self || self->toClientLoss_ <= 0) return 0;
  std::uniform_real_distribution<double> unit(0, 1);
  return unit(self->faultRng_) < self->toClientLoss_ ? 1 : 0;
}

bool ClientSession::isConnected() const {
  return state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected &&
         state_ != ClientState::ConnectingToMaster;
}

bool ClientSession::isConnectedAndReady() const {
  return state_ == ClientState::ConnectedToMaster || state_ == ClientState::JoinedLobby ||
         state_ == ClientState::Joined;
}

bool ClientSession::Connect(const ConnectSettings& settings) {
  if (nickName_.size() > options_.limits.maxNickNameBytes) {
    Log("connect refused here: the nick name is longer than " + std::to_string(options_.limits.maxNickNameBytes) +
        " bytes");
    return false;
  }
  if (host_) {
    Log("connect ignored: already connected or connecting");
    return false;
  }
  addresses_.clear();
  for (std::size_t from = 0; from <= settings.serverAddress.size();) {
    std::size_t comma = settings.serverAddress.find(',', from);
    if (comma == std::string::npos) comma = settings.serverAddress.size();
    std::string one = settings.serverAddress.substr(from, comma - from);
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty()) addresses_.push_back(std::move(one));
    from = comma + 1;
  }
  if (addresses_.empty()) addresses_.push_back(settings.serverAddress);
  // Phones spread over the servers they are given; each server serves the whole region's list.
  addressIndex_ = addresses_.size() > 1 ? std::size_t(std::random_device{}() % addresses_.size()) : 0;
  addressesTried_ = 1;
  settings_ = settings;
  handOver_.reset();
  quietLobbyJoin_ = false;
  refusal_.clear();
  cause_.clear();
  everWelcomed_ = false;
  std::string error;
  if (!Open(addresses_[addressIndex_], &error)) {
    // Said to the player as well as logged: the login shows why nothing happens.
    cause_ = error;
    state_ = ClientState::Disconnected;
    return false;
  }
  state_ = ClientState::ConnectingToMaster;
  return true;
}

bool ClientSession::Open(const std::string& address, std::string* why) {
  EnsureEnet();
  ENetAddress server{};
  std::string error;
  if (!ParseAddress(address, settings_.defaultPort, server, &error)) {
    Log(error);
    if (why) *why = error;
    return false;
  }
  host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host_) {
    Log("cannot create a client socket");
    if (why) *why = "cannot create a client socket";
    return false;
  }
  host_->maximumPacketSize = options_.maxIncomingBytes;
  host_->maximumWaitingData = options_.maxIncomingBytes * 4;
  toClientLoss_ = options_.faults.toClient.loss;
  host_->intercept = &ClientSession::DropIncoming;
  ENetAddress target = server;
  if (options_.faults.NeedsShim()) {
    shim_ = std::make_unique<FaultShim>(options_.faults, server);
    if (!shim_->Start(&error)) {
      Log(error);
      shim_.reset();
    } else {
      enet_address_set_host_ip(&target, "127.0.0.1");
      target.port = shim_->port();
    }
  }
  peer_ = enet_host_connect(host_, &target, kChannelCount, 0);
  if (!peer_) {
    Log("cannot start a connection to " + address);
    if (why) *why = "cannot start a connection to " + address;
    CloseTransport(Farewell::AlreadyGone);
    return false;
  }
  peer_->data = this;
  enet_peer_timeout(peer_, 0, std::uint32_t(options_.timeoutMinMs), std::uint32_t(options_.timeoutMaxMs));
  return true;
}

void ClientSession::CloseTransport(Farewell farewell) {
  if (host_ && peer_) {
    // Said at once, so that the server lets the player go now rather than after its timeout.
    if (farewell == Farewell::Tell) enet_peer_disconnect_now(peer_, 0);
    if (farewell == Farewell::Silent) enet_peer_reset(peer_);
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  shim_.reset();
}

void ClientSession::HandOver(const MoveTo& m, SessionListener& l) {
  if (state_ != ClientState::Joining || handOver_) {
    Log("dropped a hand-over to " + m.address.substr(0, 255) + ": no join is waiting for one");
    return;
  }
  ENetAddress check{};
  std::string error;
  if (m.address.size() > 255 || m.roomName.size() > options_.limits.maxRoomNameBytes ||
      !ParseAddress(m.address, settings_.defaultPort, check, &error)) {
    Log("dropped a hand-over: bad address or room name from the server");
    Apply(OpFailed{m.op, ErrorCode::RoomNotFound, "bad hand-over"}, l);
    return;
  }
  Log("handed over to " + m.address + " for room \"" + m.roomName + "\"");
  CloseTransport(Farewell::Tell);
  // What the old server still had queued for the lobby is not this phone's business any more.
  inbox_.clear();
  handOver_ = m;
  std::string why;
  if (!Open(m.address, &why)) {
    cause_ = "handed over to " + m.address + ", which cannot be reached: " + why;
    handOver_.reset();
    inbox_.push_back(TransportEvent{false});
  }
}

void ClientSession::Disconnect() {
  if (!peer_) return;
  if (state_ == ClientState::ConnectingToMaster) {
    enet_peer_reset(peer_);
    peer_ = nullptr;
    inbox_.push_back(TransportEvent{false});
    return;
  }
  enet_peer_disconnect(peer_, 0);
  state_ = ClientState::Disconnecting;
}

void ClientSession::Abandon() { CloseTransport(Farewell::Silent); }

void ClientSession::SetFaults(const FaultSettings& faults) {
  options_.faults = faults;
  toClientLoss_ = faults.toClient.loss;
  if (shim_) shim_->SetSettings(faults);
}

void ClientSession::Poll() {
  if (!host_) return;
  ENetEvent ev;
  while (host_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        KeepStreamsOpen(peer_);
        SpreadKeepAlive(peer_, peer_->connectID);
        Hello h;
        h.appId = settings_.appId;
        h.appVersion = settings_.appVersion;
        h.region = settings_.fixedRegion;
        h.nickName = nickName_;
        Send(h);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        std::string error;
        auto msg = DecodeServerMessage({ev.packet->data, ev.packet->dataLength}, decodeLimits_, &error);
        enet_packet_destroy(ev.packet);
        if (!msg) {
          Log("dropped a message from the server that does not decode: " + error);
          break;
        }
        inbox_.push_back(std::move(*msg));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        CloseTransport(Farewell::AlreadyGone);
        const bool answered = everWelcomed_ || !inbox_.empty();
        if (state_ == ClientState::ConnectingToMaster && !answered && addressesTried_ < addresses_.size()) {
          // That server did not answer: the next one of the list may.
          addressIndex_ = (addressIndex_ + 1) % addresses_.size();
          ++addressesTried_;
          Log("no answer from a server; trying " + addresses_[addressIndex_]);
          if (Open(addresses_[addressIndex_])) break;
        }
        // A goodbye this phone asked for is no cause to report.
        if (cause_.empty() && state_ != ClientState::Disconnecting) {
          if (state_ == ClientState::ConnectingToMaster && !answered)
            cause_ = "no answer from the server at " + settings_.serverAddress;
          else
            cause_ = "lost the connection to the server (it stopped answering or went away)";
        }
        inbox_.push_back(TransportEvent{false});
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
}

void ClientSession::Flush() {
  if (host_) enet_host_flush(host_);
}

void ClientSession::Send(const ClientMessage& m, bool reliable) {
  if (!peer_ || state_ == ClientState::Disconnecting) return;
  const Bytes bytes = Encode(m);
  ENetPacket* pkt = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kStreamChannel, pkt) != 0) enet_packet_destroy(pkt);
}

void ClientSession::Deliver(SessionListener& l, std::size_t max) {
  for (std::size_t n = 0; n < max && !inbox_.empty(); ++n) {
    Inbound in = std::move(inbox_.front());
    inbox_.pop_front();
    auto* m = std::get_if<ServerMessage>(&in);
    if (onDeliver) onDeliver(m);
    if (m)
      Apply(*m, l);
    else
      ApplyDisconnect(l);
  }
}

SessionSnapshot ClientSession::Snapshot() const {
  SessionSnapshot s;
  s.room.room = room_;
  s.room.playerTtlMs = playerTtlMs_;
  s.room.localActor = localActor_;
  s.room.masterActor = masterActor_;
  for (const auto& [actor, p] : players_) s.room.players.push_back({actor, p.nickName, p.customProperties});
  s.nickName = nickName_;
  s.localProperties = localProperties_;
  s.onlineCount = onlineCount_;
  return s;
}

void ClientSession::BeginReplay(const SessionSnapshot& snapshot) {
  Abandon();
  inbox_.clear();
  nickName_ = snapshot.nickName;
  localProperties_ = snapshot.localProperties;
  onlineCount_ = snapshot.onlineCount;
  SessionListener nobody;
  state_ = ClientState::Joining;
  Apply(snapshot.room, nobody);
}

void ClientSession::Inject(const ServerMessage* message) {
  if (message)
    inbox_.push_back(*message);
  else
    inbox_.push_back(TransportEvent{false});
}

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
  const bool wasInRoom = inRoom() || state_ == ClientState::Leaving;
  ClearRoom();
  state_ = ClientState::Disconnected;
  // A refusal, when the server sent one, says more than how the transport ended.
  if (!refusal_.empty()) cause_ = "refused by the server: " + refusal_;
  if (wasInRoom) l.OnLeftRoom();
  l.OnDisconnected(!refusal_.empty() ? refusal_ : !cause_.empty() ? cause_ : "disconnected");
}

void ClientSession::Apply(const ServerMessage& msg, SessionListener& l) {
  std::visit([&](const auto& m) { Handle(m, l); }, msg);
}

void ClientSession::Handle(const Welcome& m, SessionListener& l) {
  everWelcomed_ = true;
  onlineCount_ = m.onlineCount;
  if (!localProperties_.empty()) Send(SetProperties{0, localProperties_});
  if (handOver_) {
    // The room's server: the player arrives with its properties (just sent) and joins.
    Send(net::JoinRoom{handOver_->roomName});
    return;
  }
  state_ = ClientState::ConnectedToMaster;
  l.OnConnectedToMaster();
}

void ClientSession::Handle(const Refused& m, SessionListener&) {
  refusal_ = m.reason;
  Log("the server refused this phone: " + m.reason);
}

void ClientSession::Handle(const LobbyJoined&, SessionListener& l) {
  if (state_ == ClientState::ConnectedToMaster) state_ = ClientState::JoinedLobby;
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
    if (f.op == Operation::JoinRandom) f.code = ErrorCode::NoRandomRoom;
    handOver_.reset();
    if (joinedFromLobby_) {
      Send(net::JoinLobby{});
      quietLobbyJoin_ = true;
    }
  }
  // A failed join leaves the server's lobby membership as it was.
  if (state_ == ClientState::Joining) state_ = joinedFromLobby_ ? ClientState::JoinedLobby : ClientState::ConnectedToMaster;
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
  for (const auto& c : m.creations)
    if (c.owner == localActor_)
      for (std::int64_t k = 0; k < c.viewCount; ++k) ownViews_.insert(c.viewId + k);
  l.OnJoinedRoom();
  for (const auto& c : m.creations) l.OnCreated(c);
}

void ClientSession::Handle(const LeftRoom&, SessionListener& l) {
  ClearRoom();
  state_ = ClientState::ConnectedToMaster;
  l.OnLeftRoom();
  l.OnConnectedToMaster();
}

void ClientSession::Handle(const PlayerEntered& m, SessionListener& l) {
  if (!inRoom()) return;
  Player& pl = players_[m.player.actorNumber];
  pl = Player{m.player.actorNumber, m.player.nickName, m.player.properties, false, false};
  room_.playerCount = std::int64_t(PlayerList().size());
  l.OnPlayerEnteredRoom(pl);
}

void ClientSession::Handle(const PlayerLeft& m, SessionListener& l) {
  if (!inRoom()) return;
  auto it = players_.find(m.actorNumber);
  if (it == players_.end()) return;
  Player gone = it->second;
  gone.isInactive = m.inactive;
  players_.erase(it);
  room_.playerCount = std::int64_t(PlayerList().size());
  l.OnPlayerLeftRoom(gone);
}

void ClientSession::Handle(const MasterChanged& m, SessionListener& l) {
  if (!inRoom()) return;
  masterActor_ = m.actorNumber;
  if (auto* p = FindPlayer(masterActor_)) l.OnMasterClientSwitched(*p);
}

void ClientSession::Handle(const PropertiesChanged& m, SessionListener& l) {
  if (!inRoom()) return;
  auto it = players_.find(m.actorNumber);
  if (it == players_.end()) return;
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

void ClientSession::SetNickName(std::string nick) {
  if (isConnectedAndReady() && nick.size() > options_.limits.maxNickNameBytes) {
    Log("nick name not changed: longer than " + std::to_string(options_.limits.maxNickNameBytes) + " bytes");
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

bool ClientSession::CreateRoom(const net::CreateRoom& options) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) {
    Log("create room ignored in state " + std::string(stateName()));
    return false;
  }
  joinedFromLobby_ = state_ == ClientState::JoinedLobby;
  Send(options);
  state_ = ClientState::Joining;
  return true;
}

bool ClientSession::JoinRoom(const std::string& name) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) {
    Log("join room ignored in state " + std::string(stateName()));
    return false;
  }
  joinedFromLobby_ = state_ == ClientState::JoinedLobby;
  Send(net::JoinRoom{name});
  state_ = ClientState::Joining;
  return true;
}

bool ClientSession::JoinRandomRoom() {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) {
    Log("join random room ignored in state " + std::string(stateName()));
    return false;
  }
  joinedFromLobby_ = state_ == ClientState::JoinedLobby;
  Send(net::JoinRandom{});
  state_ = ClientState::Joining;
  return true;
}

bool ClientSession::LeaveRoom(bool keepInactive) {
  if (!inRoom()) return false;
  Send(net::LeaveRoom{keepInactive});
  state_ = ClientState::Leaving;
  return true;
}

std::vector<const Player*> ClientSession::PlayerList() const {
  std::vector<const Player*> out;
  out.reserve(players_.size());
  for (const auto& [a, p] : players_) out.push_back(&p);
  return out;
}

const Player* ClientSession::LocalPlayer() const { return FindPlayer(localActor_); }

const Player* ClientSession::FindPlayer(std::int64_t actor) const {
  auto it = players_.find(actor);
  return it == players_.end() ? nullptr : &it->second;
}

bool ClientSession::SetLocalProperties(const PropertyTable& change) {
  if (!AllFinite(change)) {
    Log("properties not set: a value is not a finite number");
    return false;
  }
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
  Send(SetProperties{inRoom() ? localActor_ : 0, change});
  return true;
}

std::int64_t ClientSession::AllocateViewIds(std::int64_t count) {
  if (!inRoom() || count < 1 || count > kMaxViewsPerCreation) return 0;
  const std::int64_t base = localActor_ * kViewsPerActor;
  for (std::int64_t first = 1; first + count - 1 < kViewsPerActor; ++first) {
    bool free = true;
    for (std::int64_t k = 0; k < count && free; ++k) free = !ownViews_.count(base + first + k);
    if (!free) continue;
    for (std::int64_t k = 0; k < count; ++k) ownViews_.insert(base + first + k);
    return base + first;
  }
  return 0;
}

void ClientSession::ReleaseViewIds(std::int64_t first, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) ownViews_.erase(first + k);
}

bool ClientSession::SendCall(std::int64_t viewId, const std::string& method, const ValueList& args) {
  if (!inRoom()) {
    Log("call \"" + method + "\" not sent: not in a room");
    return false;
  }
  if (WireSize(args) > options_.limits.maxCallArgBytes) {
    Log("call \"" + method + "\" not sent: its arguments exceed " + std::to_string(options_.limits.maxCallArgBytes) +
        " bytes");
    return false;
  }
  if (!AllFinite(args)) {
    Log("call \"" + method + "\" not sent: an argument is not a finite number");
    return false;
  }
  Send(Call{viewId, method, args});
  return true;
}

bool ClientSession::SendCreate(const CreationInfo& info) {
  if (!inRoom()) return false;
  if (WireSize(info.data) > options_.limits.maxCallArgBytes) {
    Log("creation of \"" + info.templateName + "\" not sent: its data exceed " +
        std::to_string(options_.limits.maxCallArgBytes) + " bytes");
    return false;
  }
  const auto finite = [](auto... f) { return (std::isfinite(f) && ...); };
  if (!AllFinite(info.data) || !finite(info.position.x, info.position.y, info.position.z) ||
      !finite(info.rotation.x, info.rotation.y, info.rotation.z, info.rotation.w)) {
    Log("creation of \"" + info.templateName + "\" not sent: its pose or data hold a number that is not finite");
    return false;
  }
  Send(Create{info});
  return true;
}

bool ClientSession::SendDestroy(std::int64_t viewId, bool everywhere) {
  if (!inRoom()) return false;
  Send(Destroy{viewId, everywhere});
  return true;
}

bool ClientSession::SendStream(std::int64_t viewId, const ValueList& values) {
  if (!inRoom()) return false;
  // The message adds its type and view identity to the values (at most 10 bytes).
  if (WireSize(values) + 10 > options_.limits.maxStreamBytes) {
    Log("stream of view " + std::to_string(viewId) + " not sent: larger than " +
        std::to_string(options_.limits.maxStreamBytes) + " bytes");
    return false;
  }
  if (!AllFinite(values)) {
    Log("stream of view " + std::to_string(viewId) + " not sent: a value is not a finite number");
    return false;
  }
  Send(Stream{viewId, values}, false);
  return true;
}

}  // namespace moto::net
