// What a peer may hold before it has said hello. ENet gives a slot to every connect datagram and
// keeps it while it waits for the handshake's answer, so a flood of connects that are never
// answered (the sender's address may be forged) would fill every slot and lock phones out. The
// guard bounds such peers in time (an unanswered handshake, a missing hello), per address and as a
// whole; past the whole-server bound it lets the oldest unanswered handshakes go, since an honest
// phone answers within a round trip.

#include <algorithm>

#include "platform/net/relay_state.h"

namespace moto::net {

namespace {

bool HalfOpen(const ENetPeer& e) {
  return e.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || e.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

}  // namespace

bool RelayServer::Impl::Admit(Peer& p) {
  int& count = ungreetedPerHost[p.host];
  if (count >= settings.limits.maxPendingPerAddress) {
    log.Write("refused connection from " + p.address + ": " + std::to_string(count) +
              " connections from that address have not said hello yet");
    if (count == 0) ungreetedPerHost.erase(p.host);
    return false;
  }
  ++count;
  ++ungreeted;
  p.helloDue = Clock::now() + std::chrono::milliseconds(settings.limits.helloTimeoutMs);
  helloDeadlines.emplace_back(p.helloDue, p.id);
  return true;
}

void RelayServer::Impl::Greeted(Peer& p) { ForgetUngreeted(p); }

void RelayServer::Impl::ForgetUngreeted(const Peer& p) {
  auto it = ungreetedPerHost.find(p.host);
  if (it == ungreetedPerHost.end()) return;
  --ungreeted;
  if (--it->second <= 0) ungreetedPerHost.erase(it);
}

void RelayServer::Impl::GuardHandshakes(Clock::time_point now) {
  // A flood arrives a few datagrams per millisecond; looking every few milliseconds keeps the
  // slots it may hold between two looks small.
  if (now - lastGuard < std::chrono::milliseconds(5)) return;
  lastGuard = now;
  ResetStaleHandshakes(now);
  LetGoSilentPeers(now);
  if (handshakesReset > 0 && now - lastResetReport >= std::chrono::seconds(1)) {
    log.Write("let go of " + std::to_string(handshakesReset) + " unanswered handshakes since the last report");
    handshakesReset = 0;
    lastResetReport = now;
  }
}

void RelayServer::Impl::ResetStaleHandshakes(Clock::time_point now) {
  if (slotsSeen.size() != host->peerCount) slotsSeen.assign(host->peerCount, {});
  const auto timeout = std::chrono::milliseconds(settings.limits.handshakeTimeoutMs);
  std::vector<std::size_t> open;  // slots with an unanswered handshake
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& e = host->peers[i];
    relay::SlotSeen& seen = slotsSeen[i];
    if (!HalfOpen(e)) {
      seen.halfOpen = false;
      continue;
    }
    if (!seen.halfOpen || seen.connectID != e.connectID) seen = {e.connectID, true, now};
    open.push_back(i);
  }
  std::sort(open.begin(), open.end(), [&](std::size_t a, std::size_t b) { return slotsSeen[a].since < slotsSeen[b].since; });
  auto letGo = [&](std::size_t i) {
    enet_peer_reset(&host->peers[i]);
    slotsSeen[i].halfOpen = false;
    ++handshakesReset;
  };
  // Oldest first: past its address's bound, the newest attempts of that address go.
  std::unordered_map<std::uint32_t, int> perHost = ungreetedPerHost;
  std::vector<std::size_t> kept;
  for (std::size_t i : open) {
    if (now - slotsSeen[i].since > timeout || ++perHost[host->peers[i].address.host] > settings.limits.maxPendingPerAddress)
      letGo(i);
    else
      kept.push_back(i);
  }
  // Past the whole server's bound, the oldest attempts go: an honest phone's is seldom among them.
  std::size_t pending = std::size_t(ungreeted) + kept.size();
  for (std::size_t k = 0; k < kept.size() && pending > std::size_t(settings.limits.maxPendingPeers); ++k, --pending)
    letGo(kept[k]);
}

void RelayServer::Impl::LetGoSilentPeers(Clock::time_point now) {
  while (!helloDeadlines.empty() && helloDeadlines.front().first <= now) {
    const std::uint64_t id = helloDeadlines.front().second;
    helloDeadlines.pop_front();
    auto it = peersById.find(id);
    if (it == peersById.end() || it->second->hello) continue;
    Peer& p = *it->second;
    log.Write("let go of peer " + std::to_string(p.id) + " (" + p.address + "): no hello within " +
              std::to_string(settings.limits.helloTimeoutMs) + " ms");
    ++stats.refused;
    // At once: a peer that never spoke is owed no goodbye, and its slot is free for the next.
    ENetPeer* ep = p.enet;
    enet_peer_disconnect_now(ep, 0);
    OnDisconnect(ep);
  }
}

}  // namespace moto::net
