// The session as a whole: its states, the order in which what arrived is applied and told, and
// the recordings. The connection is in client_transport.cpp, the server's messages in
// client_handlers.cpp, what the phone asks for in client_requests.cpp and client_objects.cpp.

#include "platform/net/client_session.h"

namespace moto::net {

// Applies queued messages one at a time: Deliver takes the front of inbox_, shows it to onDeliver,
// then passes it to Apply, or to ApplyDisconnect for the end of the connection. Poll and Inject
// fill the same queue, so a replay takes the same path as a live connection. Snapshot captures the
// room and the local player, and BeginReplay must come before Inject because it empties the queue.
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

// Members are initialised in declaration order, so options_ must stay declared before faultRng_,
// which reads its seed from it.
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

// Also true in passing states such as Joining and Disconnecting, unlike isConnectedAndReady.
bool ClientSession::isConnected() const {
  return state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected &&
         state_ != ClientState::ConnectingToMaster;
}

bool ClientSession::isConnectedAndReady() const {
  return state_ == ClientState::ConnectedToMaster || state_ == ClientState::JoinedLobby ||
         state_ == ClientState::Joined;
}

void ClientSession::Deliver(SessionListener& l, std::size_t max) {
  for (std::size_t n = 0; n < max && !inbox_.empty(); ++n) {
    // Taken out before it is applied, because applying it can clear inbox_, as HandOver does.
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
  // The state a live join has when its answer arrives. With peer_ gone, Send drops whatever this
  // session sends.
  state_ = ClientState::Joining;
  Apply(snapshot.room, nobody);
}

// Null matches what onDeliver reports for a lost connection, so recorded events can be queued
// again as they came; a message is copied.
void ClientSession::Inject(const ServerMessage* message) {
  if (message)
    inbox_.push_back(*message);
  else
    inbox_.push_back(TransportEvent{false});
}

}  // namespace moto::net
