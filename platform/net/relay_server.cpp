#include "platform/net/relay_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/net/enet_util.h"
#include "platform/net/relay_state.h"

namespace moto::net {

namespace {

// Uses ENet's numeric form of the address, so no name lookup can hold up the server loop.
std::string AddressText(const ENetAddress& a) {
  char host[64] = {0};
  enet_address_get_host_ip(&a, host, sizeof host);
  return std::string(host) + ":" + std::to_string(a.port);
}

using Clock = relay::Clock;

}  // namespace

RelayServer::Impl::Impl(ServerSettings s, ServerLog& l) : settings(std::move(s)), log(l) {
  decodeLimits.maxMessageBytes = settings.limits.maxMessageBytes;
  // Strings are bounded by the message; the fields' own limits then say what was too big.
  decodeLimits.maxString = settings.limits.maxMessageBytes;
}

RelayServer::Impl::~Impl() {
  if (host) enet_host_destroy(host);
}

// ---- sending ----

void RelayServer::Impl::SendTo(Peer& p, const Bytes& bytes, std::uint8_t channel, bool reliable) {
  ENetPacket* pkt = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (enet_peer_send(p.enet, channel, pkt) != 0) enet_packet_destroy(pkt);
}

void RelayServer::Impl::BroadcastAll(Room& room, const ServerMessage& m) {
  Broadcast(room, Encode(m), [](const Player&) { return true; }, kReliableChannel, true);
}

void RelayServer::Impl::BroadcastOthers(Room& room, std::int64_t except, const ServerMessage& m) {
  Broadcast(room, Encode(m), [&](const Player& p) { return p.actor != except; }, kReliableChannel, true);
}

// ---- refusals ----

void RelayServer::Impl::Refuse(Peer& p, const std::string& reason) {
  if (p.refused) return;
  log.Write("refused peer " + std::to_string(p.id) + " (" + p.address + "): " + reason + "; disconnected");
  ++stats.refused;
  Send(p, Refused{reason});
  p.refused = true;
  // The offender's slot is not kept: it leaves for good, so its objects go with it.
  if (p.room) ExitRoom(p, false);
  ExitLobby(p, false);
  enet_peer_disconnect_later(p.enet, 0);
}

void RelayServer::Impl::Drop(Peer& p, const char* what, const std::string& reason) {
  ++stats.dropped;
  log.Write("dropped " + std::string(what) + " from peer " + std::to_string(p.id) + ": " + reason);
}

void RelayServer::Impl::Fail(Peer& p, Operation op, ErrorCode code, std::string message) {
  Send(p, OpFailed{op, code, std::move(message)});
}

// ---- connections ----

void RelayServer::Impl::OnConnect(ENetPeer* ep) {
  auto peer = std::make_unique<Peer>();
  peer->enet = ep;
  peer->id = nextPeerId++;
  peer->host = ep->address.host;
  peer->address = AddressText(ep->address);
  peer->tokens = settings.limits.messageBurst;
  peer->lastRefill = Clock::now();
  enet_peer_timeout(ep, 0, std::uint32_t(settings.peerTimeoutMinMs), std::uint32_t(settings.peerTimeoutMaxMs));
  KeepStreamsOpen(ep);
  SpreadKeepAlive(ep, std::uint32_t(peer->id));
  int& count = connectionsPerHost[peer->host];
  if (count >= settings.limits.maxConnectionsPerAddress) {
    log.Write("refused connection from " + peer->address + ": more than " +
              std::to_string(settings.limits.maxConnectionsPerAddress) + " connections from that address");
    ++stats.refused;
    enet_peer_disconnect_now(ep, 0);
    return;
  }
  if (!Admit(*peer)) {
    ++stats.refused;
    enet_peer_disconnect_now(ep, 0);
    if (count == 0) connectionsPerHost.erase(peer->host);
    return;
  }
  ++count;
  ++stats.peers;
  log.Write("connection from " + peer->address + " (peer " + std::to_string(peer->id) + ")");
  ep->data = peer.get();
  peersById[peer->id] = peer.get();
  peers.emplace(ep, std::move(peer));
}

void RelayServer::Impl::OnDisconnect(ENetPeer* ep) {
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
  if (!p.hello) ForgetUngreeted(p);
  if (p.hello) {
    --onlinePerApp[p.appId];
    onlineDirty.insert(p.appId);
    directoryDirty = true;
  }
  if (p.lobby) ReleaseLobby(*p.lobby);
  if (--connectionsPerHost[p.host] <= 0) connectionsPerHost.erase(p.host);
  --stats.peers;
  ep->data = nullptr;
  peersById.erase(p.id);
  peers.erase(it);
}

void RelayServer::Impl::PushOnlineCounts(Clock::time_point now) {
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

// ---- the loop ----

void RelayServer::Impl::HandleEvent(const ENetEvent& ev, Clock::time_point now) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer); break;
    case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev.peer); break;
    case ENET_EVENT_TYPE_RECEIVE:
      if (auto* p = static_cast<Peer*>(ev.peer->data)) OnReceive(*p, *ev.packet, now);
      enet_packet_destroy(ev.packet);
      break;
    case ENET_EVENT_TYPE_NONE: break;
  }
}

/// Handles the event and every one already queued behind it, sending what they produced every
/// few events: ENet sends one datagram per peer per flush anyway, so flushing often costs little
/// and keeps a relayed message from waiting behind a whole pass of others.
void RelayServer::Impl::Drain(ENetEvent& ev, Clock::time_point now) {
  int handled = 0;
  do {
    HandleEvent(ev, now);
    if (++handled % kFlushEvery == 0) enet_host_flush(host);
  } while (enet_host_check_events(host, &ev) > 0);
}

void RelayServer::Impl::Service(int timeoutMs) {
  ENetEvent ev;
  int r = enet_host_service(host, &ev, std::uint32_t(std::max(0, timeoutMs)));
  auto now = Clock::now();
  if (r > 0 && settings.batchMicros > 0) {
    Drain(ev, now);
    std::this_thread::sleep_for(std::chrono::microseconds(settings.batchMicros));
    r = enet_host_service(host, &ev, 0);
    now = Clock::now();
  }
  // One pass of socket I/O takes in many datagrams; drain their events before the next pass.
  for (int passes = 0; r > 0 && passes < 64; ++passes) {
    Drain(ev, now);
    r = enet_host_service(host, &ev, 0);
    now = Clock::now();
  }
  if (r > 0) HandleEvent(ev, now);
  if (now - lastRetrySweep >= std::chrono::milliseconds(kRetrySweepMs)) {
    lastRetrySweep = now;
    for (std::size_t i = 0; i < host->peerCount; ++i) KeepRetriesFrequent(&host->peers[i]);
  }
  GuardHandshakes(now);
  if (cluster) ServeCluster(now);
  ExpireInactive(now);
  FlushRoomLists();
  SendOwedRoomLists(now);
  PushOnlineCounts(now);
  enet_host_flush(host);
}

// ---- the public face ----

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

std::uint16_t RelayServer::port() const { return impl_->port(); }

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
