// The connection to the relay: the server list, the ENet host and its peer, the fault shim, the
// hand-over to a room's server and the datagrams both ways.

#include "platform/net/client_session.h"

#include <enet/enet.h>

#include "platform/net/enet_util.h"
#include "platform/net/wire_text.h"

namespace moto::net {

// Opens, serves and closes the ENet connection, with host_, peer_ and shim_ living from Open to
// CloseTransport. Connect picks a server and starts the attempt; Poll then drives it, answering a
// connect event with the hello, queuing decoded messages in inbox_ and letting TransportEnded try
// the next server or queue the loss. Room state is left to Deliver, which applies the queue later.
// HandOver runs during that delivery and swaps one connection for another.
std::vector<std::string> ServerAddresses(const std::string& list) {
  std::vector<std::string> all;
  // The last piece sets from to size + 1, which ends the loop. For "a:5055, b" (9 characters) from
  // goes 0, 7, 10 and yields "a:5055" and "b".
  for (std::size_t from = 0; from <= list.size();) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    std::string one = list.substr(from, comma - from);
    // For a piece of spaces only, npos makes this erase everything; the next line then erases from
    // 0 of an empty string, and the piece is skipped.
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty()) all.push_back(std::move(one));
    from = comma + 1;
  }
  // The result is never empty, so Connect can index it without a check.
  if (all.empty()) all.push_back(list);
  return all;
}

int ClientSession::DropIncoming(_ENetHost* host, _ENetEvent*) {
  // The client's host has exactly one peer, the server, whose data is this session.
  auto* self = static_cast<ClientSession*>(host->peers[0].data);
  // ENet drops the datagram when this returns 1. At a loss of 0.1 a draw of 0.05 is dropped and
  // one of 0.5 passes.
  if (!self || self->toClientLoss_ <= 0) return 0;
  std::uniform_real_distribution<double> unit(0, 1);
  return unit(self->faultRng_) < self->toClientLoss_ ? 1 : 0;
}

bool ClientSession::Connect(const ConnectSettings& settings) {
  if (nickName_.size() > options_.limits.maxNickNameBytes) {
    Log("connect refused here: the nick name is longer than " + std::to_string(options_.limits.maxNickNameBytes) +
        " bytes");
    return false;
  }
  if (const std::string problem = NameProblem(nickName_); !problem.empty()) {
    Log("connect refused here: the nick name " + problem);
    return false;
  }
  // Tests the host, not the state, so a connection still saying goodbye counts as open too.
  if (host_) {
    Log("connect ignored: already connected or connecting");
    return false;
  }
  addresses_ = ServerAddresses(settings.serverAddress);
  // Phones spread over the servers they are given; each server serves the whole region's list.
  addressIndex_ = addresses_.size() > 1 ? std::size_t(std::random_device{}() % addresses_.size()) : 0;
  // The first server counts as tried, so a list of three leaves TransportEnded two more.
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

// Starts an attempt and returns before the server has answered; success shows up in Poll as a
// connect event. The caller must have closed the previous transport, since host_ is overwritten.
// After a false return no host is left open.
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
  // Bounds the data ENet holds for delivery; the default of 1 MiB per message gives 4 MiB.
  host_->maximumWaitingData = options_.maxIncomingBytes * 4;
  toClientLoss_ = options_.faults.toClient.loss;
  host_->intercept = &ClientSession::DropIncoming;
  ENetAddress target = server;
  // The shim gets the real server address and the peer connects to the shim's local port instead.
  // If the shim cannot start, target still names the server and the connection goes there
  // directly.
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
  // DropIncoming finds the session through this pointer; until it is set, datagrams pass
  // untouched.
  peer_->data = this;
  enet_peer_timeout(peer_, 0, std::uint32_t(options_.timeoutMinMs), std::uint32_t(options_.timeoutMaxMs));
  return true;
}

// Can be called again at no cost, since the pointers are cleared. It leaves state_ and inbox_
// alone, so the caller decides what the listener hears.
void ClientSession::CloseTransport(Farewell farewell) {
  if (host_ && peer_) {
    // Said at once, so that the server lets the player go now rather than after its timeout.
    if (farewell == Farewell::Tell) enet_peer_disconnect_now(peer_, 0);
    if (farewell == Farewell::Silent) enet_peer_reset(peer_);
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  // The peer lives in the host's memory, so the pointer must not outlive it.
  peer_ = nullptr;
  shim_.reset();
}

void ClientSession::HandOver(const MoveTo& m, SessionListener& l) {
  // Only one hand-over per join: a second one is dropped while handOver_ is set.
  if (state_ != ClientState::Joining || handOver_) {
    Log("dropped a hand-over to " + m.address.substr(0, 255) + ": no join is waiting for one");
    return;
  }
  ENetAddress check{};
  std::string error;
  if (m.address.size() > 255 || m.roomName.size() > options_.limits.maxRoomNameBytes ||
      !ParseAddress(m.address, settings_.defaultPort, check, &error)) {
    Log("dropped a hand-over: bad address or room name from the server");
    // Reported as a failed operation; the present connection has not been closed yet.
    Apply(OpFailed{m.op, ErrorCode::RoomNotFound, "bad hand-over"}, l);
    return;
  }
  Log("handed over to " + m.address + " for room \"" + m.roomName + "\"");
  CloseTransport(Farewell::Tell);
  // What the old server still had queued for the lobby is not this phone's business any more.
  inbox_.clear();
  // Still valid after the queue was cleared, because Deliver moved the message out of inbox_
  // first.
  handOver_ = m;
  std::string why;
  if (!Open(m.address, &why)) {
    cause_ = "handed over to " + m.address + ", which cannot be reached: " + why;
    handOver_.reset();
    // The old server has been left already, so the failure is told as a lost connection.
    inbox_.push_back(TransportEvent{false});
  }
}

void ClientSession::Disconnect() {
  if (!peer_) return;
  if (state_ == ClientState::ConnectingToMaster) {
    // A reset peer raises no ENet event, so the end is queued by hand. Past this stage the
    // disconnect event arrives through Poll and TransportEnded.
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
  // Only a running shim is updated; whether one is needed at all is decided in Open.
  if (shim_) shim_->SetSettings(faults);
}

void ClientSession::Poll() {
  if (!host_) return;
  if (peer_) KeepRetriesFrequent(peer_);
  ENetEvent ev;
  // host_ is tested on each round because TransportEnded can destroy it or put a new one in its
  // place.
  while (host_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: SayHello(); break;
      case ENET_EVENT_TYPE_RECEIVE: Receive(ev.packet); break;
      case ENET_EVENT_TYPE_DISCONNECT: TransportEnded(); break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
}

void ClientSession::SayHello() {
  KeepStreamsOpen(peer_);
  SpreadKeepAlive(peer_, peer_->connectID);
  Hello h;
  h.appId = settings_.appId;
  h.appVersion = settings_.appVersion;
  h.region = settings_.fixedRegion;
  // Read when the connection stands, so a name changed while connecting is the one sent.
  h.nickName = nickName_;
  Send(h);
}

void ClientSession::Receive(_ENetPacket* packet) {
  std::string error;
  auto msg = DecodeServerMessage({packet->data, packet->dataLength}, decodeLimits_, &error);
  // A received packet belongs to the caller, so it is freed here whether or not it decoded.
  enet_packet_destroy(packet);
  if (!msg) {
    Log("dropped a message from the server that does not decode: " + error);
    return;
  }
  inbox_.push_back(std::move(*msg));
}

void ClientSession::TransportEnded() {
  CloseTransport(Farewell::AlreadyGone);
  // A message still waiting in inbox_, such as a refusal, is an answer too, although Deliver has
  // not applied it yet. Trying another server would then be wrong.
  const bool answered = everWelcomed_ || !inbox_.empty();
  if (state_ == ClientState::ConnectingToMaster && !answered && addressesTried_ < addresses_.size()) {
    // That server did not answer: the next one of the list may.
    addressIndex_ = (addressIndex_ + 1) % addresses_.size();
    ++addressesTried_;
    Log("no answer from a server; trying " + addresses_[addressIndex_]);
    if (Open(addresses_[addressIndex_])) return;
  }
  // A goodbye this phone asked for is no cause to report.
  if (cause_.empty() && state_ != ClientState::Disconnecting) {
    if (state_ == ClientState::ConnectingToMaster && !answered)
      cause_ = "no answer from the server at " + settings_.serverAddress;
    else
      cause_ = "lost the connection to the server (it stopped answering or went away)";
  }
  // Queued behind the messages that arrived earlier, so the listener hears those first.
  inbox_.push_back(TransportEvent{false});
}

void ClientSession::Flush() {
  if (host_) enet_host_flush(host_);
}

// Does nothing without a peer, which is what keeps a replayed session silent.
void ClientSession::Send(const ClientMessage& m, bool reliable) {
  if (!peer_ || state_ == ClientState::Disconnecting) return;
  const Bytes bytes = Encode(m);
  // ENet copies the bytes into the packet, so the local buffer may go when this returns.
  ENetPacket* pkt = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet owns the packet once it is queued; on failure it is still ours to free.
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kStreamChannel, pkt) != 0) enet_packet_destroy(pkt);
}

}  // namespace moto::net
