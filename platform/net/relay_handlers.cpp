// One handler per message a phone sends. Every field a peer chose is checked here, before the
// message touches a room; a peer that breaks a rule is refused, one that is merely late (a stream
// that overtook its creation) has the message dropped.

#include <algorithm>

#include "platform/net/relay_state.h"
#include "platform/net/wire_text.h"

namespace moto::net {

namespace {

// Bounds in bytes for the fields that settings.limits does not cover. kMaxAppFieldBytes also caps
// how much of an unknown application identifier is quoted in a refusal.
constexpr std::size_t kMaxMethodNameBytes = 64;
constexpr std::size_t kMaxTemplateNameBytes = 128;
constexpr std::size_t kMaxRegionBytes = 16;
constexpr std::size_t kMaxAppFieldBytes = 64;

}  // namespace

// A token bucket: the time since the last message is turned into tokens, capped at messageBurst,
// and each message costs one. At 50 messages a second, a pause of 100 ms earns 5 tokens. A failed
// call still keeps the fraction it earned, because lastRefill has moved on.
bool RelayServer::Impl::TakeToken(Peer& p, Clock::time_point now) {
  const double secs = std::chrono::duration<double>(now - p.lastRefill).count();
  p.lastRefill = now;
  p.tokens = std::min(settings.limits.messageBurst, p.tokens + secs * settings.limits.messagesPerSecond);
  if (p.tokens < 1) return false;
  p.tokens -= 1;
  return true;
}

// The order of the gates matters. A refused peer's remaining packets are ignored, and the token is
// taken before decoding, so that malformed messages count against the rate too.
void RelayServer::Impl::OnReceive(Peer& p, const ENetPacket& pkt, Clock::time_point now) {
  if (p.refused) return;
  if (!TakeToken(p, now))
    return Refuse(p, "more than " + std::to_string(int(settings.limits.messagesPerSecond)) +
                         " messages a second (flood)");
  std::string error;
  auto msg = DecodeClientMessage({pkt.data, pkt.dataLength}, decodeLimits, &error);
  if (!msg) return Refuse(p, "malformed message (" + error + ")");
  // The handlers below rely on this gate: p.lobby is set by Hello, and the lobby and room code
  // dereferences it without a test.
  if (!p.hello && !std::holds_alternative<Hello>(*msg))
    return Refuse(p, std::string(MessageName(*msg)) + " before hello");
  ++stats.received;
  // Nothing one peer sends may end the process with every room on it: a message whose handling
  // fails (memory, say) costs its sender the connection and nobody else anything.
  try {
    // The message's type picks the Handle overload. The packet length goes to all of them, though
    // only Stream uses it.
    std::visit([&](const auto& m) { Handle(p, m, pkt.dataLength); }, *msg);
  } catch (const std::exception& e) {
    Refuse(p, std::string(MessageName(*msg)) + " could not be handled (" + e.what() + ")");
  }
}

// Refuses the peer itself when the text has a problem, so a caller that gets false just returns
// and sends nothing more.
bool RelayServer::Impl::CheckName(Peer& p, const char* what, const std::string& text) {
  const std::string problem = NameProblem(text);
  if (problem.empty()) return true;
  Refuse(p, std::string(what) + " " + Quoted(text) + " " + problem);
  return false;
}

// ---- connection ----

void RelayServer::Impl::Handle(Peer& p, const Hello& m, std::size_t) {
  // A repeated hello would count the peer twice in its lobby and in onlinePerApp, and could move
  // it to another lobby while it is still a member of the first.
  if (p.hello) return Refuse(p, "second hello");
  if (m.protocol != kProtocolVersion)
    return Refuse(p, "protocol version " + std::to_string(m.protocol) + ", this server speaks " +
                         std::to_string(kProtocolVersion));
  // The identifier has had no length check yet, so the message quotes at most 64 bytes of it: one
  // of 70 bytes shows its first 64 and then "...".
  if (std::find(settings.appIds.begin(), settings.appIds.end(), m.appId) == settings.appIds.end())
    return Refuse(p, "unknown application identifier " + Quoted(std::string_view(m.appId).substr(0, kMaxAppFieldBytes)) +
                         (m.appId.size() > kMaxAppFieldBytes ? "..." : "") + " (this server does not serve it)");
  if (m.appVersion.size() > kMaxAppFieldBytes || m.region.size() > kMaxRegionBytes)
    return Refuse(p, "application version or region too long");
  if (m.nickName.size() > settings.limits.maxNickNameBytes)
    return Refuse(p, "nick name of " + std::to_string(m.nickName.size()) + " bytes is too long");
  if (!CheckName(p, "application version", m.appVersion) || !CheckName(p, "region", m.region) ||
      !CheckName(p, "nick name", m.nickName))
    return;
  // Takes the peer out of the ungreeted counts that Admit raised, once every check has passed. Its
  // entry in helloDeadlines stays, and LetGoSilentPeers skips it when it falls due because hello
  // is then true.
  Greeted(p);
  p.hello = true;
  p.appId = m.appId;
  p.nickName = m.nickName;
  p.lobby = &LobbyFor(m.appId, m.appVersion, m.region);
  // This count keeps the lobby alive: ReleaseLobby lowers it and destroys the lobby only when it
  // reaches zero with no rooms left.
  ++p.lobby->peers;
  ++onlinePerApp[p.appId];
  onlineDirty.insert(p.appId);
  directoryDirty = true;
  // Sent after onlinePerApp was raised, so the number includes the newcomer.
  Send(p, Welcome{OnlineOf(p.appId)});
}

// ---- lobby and rooms ----

void RelayServer::Impl::Handle(Peer& p, const JoinLobby&, std::size_t) { EnterLobby(p); }
void RelayServer::Impl::Handle(Peer& p, const LeaveLobby&, std::size_t) { ExitLobby(p, true); }
void RelayServer::Impl::Handle(Peer& p, const CreateRoom& m, std::size_t) { CreateRoomFor(p, m); }
void RelayServer::Impl::Handle(Peer& p, const JoinRoom& m, std::size_t) {
  // JoinRoomFor does not check the name itself, so it has to happen here.
  if (CheckRoomName(p, m.name)) JoinRoomFor(p, m.name, Operation::JoinRoom);
}
void RelayServer::Impl::Handle(Peer& p, const JoinRandom&, std::size_t) { JoinRandomFor(p); }
void RelayServer::Impl::Handle(Peer& p, const LeaveRoom& m, std::size_t) {
  // Leaving while in no room gets no answer. This also protects ExitRoom, which dereferences
  // p.room at once.
  if (!p.room) return;
  ExitRoom(p, m.keepInactive);
  Send(p, LeftRoom{});
}

// ---- the player ----

void RelayServer::Impl::Handle(Peer& p, const SetProperties& m, std::size_t) {
  // Outside a room a peer has no actor number and must write 0; as actor 3 in a room it must write
  // 3.
  const std::int64_t own = p.room ? p.actor : 0;
  if (m.actorNumber != own)
    return Refuse(p, "wrote the properties of actor " + std::to_string(m.actorNumber) + ", not its own (" +
                         std::to_string(own) + ")");
  // The merge is done on a copy, so a refused message leaves the stored table untouched. The
  // change is measured as well as the result, since the change is what gets broadcast.
  PropertyTable merged = p.properties;
  MergeProperties(merged, m.properties);
  if (WireSize(m.properties) > settings.limits.maxPropertyBytes || WireSize(merged) > settings.limits.maxPropertyBytes)
    return Refuse(p, "property table larger than " + std::to_string(settings.limits.maxPropertyBytes) + " bytes");
  p.properties = std::move(merged);
  if (!p.room) return;
  auto it = p.room->players.find(p.actor);
  // The room keeps its own copy in the player's slot, and Snapshot reads that copy for players who
  // join later.
  if (it != p.room->players.end()) it->second.properties = p.properties;
  BroadcastAll(*p.room, PropertiesChanged{p.actor, m.properties});
}

void RelayServer::Impl::Handle(Peer& p, const SetNickName& m, std::size_t) {
  if (m.nickName.size() > settings.limits.maxNickNameBytes)
    return Refuse(p, "nick name of " + std::to_string(m.nickName.size()) + " bytes is too long");
  if (!CheckName(p, "nick name", m.nickName)) return;
  // Kept on the peer even outside a room: Seat copies it into the player's slot at the next join.
  p.nickName = m.nickName;
  if (!p.room) return;
  auto it = p.room->players.find(p.actor);
  if (it != p.room->players.end()) it->second.nickName = m.nickName;
  BroadcastAll(*p.room, NickChanged{p.actor, m.nickName});
}

// ---- calls, creations, streams ----

void RelayServer::Impl::Handle(Peer& p, const Call& m, std::size_t) {
  // The checks on the message itself come before the room check, so a malformed call is refused
  // even when it arrives after the sender left, while a well-formed late one is merely dropped.
  if (m.viewId <= 0) return Refuse(p, "call on view " + std::to_string(m.viewId));
  if (m.method.empty() || m.method.size() > kMaxMethodNameBytes)
    return Refuse(p, "call with a method name of " + std::to_string(m.method.size()) + " bytes");
  if (!CheckName(p, "method name", m.method)) return;
  if (WireSize(m.args) > settings.limits.maxCallArgBytes)
    return Refuse(p, "call arguments larger than " + std::to_string(settings.limits.maxCallArgBytes) + " bytes");
  if (!p.room) return Drop(p, "Call", "not in a room");
  // The sender is the connection's own actor, whatever the caller might like to claim.
  CallRelayed out{p.actor, m.viewId, m.method, m.args};
  // The filter accepts every player, so the caller is not left out, unlike in Create and Stream.
  stats.relayed += Broadcast(*p.room, Encode(ServerMessage{out}), [](const Player&) { return true; },
                             kReliableChannel, true);
}

void RelayServer::Impl::Handle(Peer& p, const Create& m, std::size_t) {
  const CreationInfo& c = m.info;
  if (c.templateName.empty() || c.templateName.size() > kMaxTemplateNameBytes)
    return Refuse(p, "creation with a template name of " + std::to_string(c.templateName.size()) + " bytes");
  if (!CheckName(p, "template name", c.templateName)) return;
  if (WireSize(c.data) > settings.limits.maxCallArgBytes)
    return Refuse(p, "creation data larger than " + std::to_string(settings.limits.maxCallArgBytes) + " bytes");
  if (c.viewCount < 1 || c.viewCount > kMaxViewsPerCreation)
    return Refuse(p, "creation with " + std::to_string(c.viewCount) + " views");
  if (!p.room) return Drop(p, "Create", "not in a room");
  // The whole range must lie in the sender's own block of identities. If kViewsPerActor were 1000,
  // actor 3 could use 3001 to 3999: a first view of 3000 is refused, and so is 3998 with 3 views,
  // which ends at 4000. The earlier bound on viewCount keeps the loops below short.
  const std::int64_t first = c.viewId, last = c.viewId + c.viewCount - 1;
  if (first / kViewsPerActor != p.actor || first % kViewsPerActor == 0 || last / kViewsPerActor != p.actor)
    return Refuse(p, "creation with view " + std::to_string(first) + " outside actor " + std::to_string(p.actor) +
                         "'s identities");
  Room& r = *p.room;
  // The whole range is tested before anything is written, so a dropped creation leaves no
  // half-registered views behind.
  for (std::int64_t id = first; id <= last; ++id)
    if (r.viewOwner.count(id)) return Drop(p, "Create", "view " + std::to_string(id) + " exists");
  std::size_t own = 0;
  for (const auto& e : r.creations) own += e.owner == p.actor;
  if (own >= settings.limits.maxCreationsPerPlayer) return Drop(p, "Create", "too many creations");
  CreationInfo stored = c;
  stored.owner = p.actor;  // a creation belongs to whoever sent it
  // Every view gets an owner, not just the first, because Stream looks up the exact view it is
  // sent for.
  for (std::int64_t id = first; id <= last; ++id) r.viewOwner[id] = p.actor;
  // Kept so that Snapshot can hand the object to players who join later.
  r.creations.push_back(stored);
  BroadcastOthers(r, p.actor, Created{stored});
}

void RelayServer::Impl::Handle(Peer& p, const Destroy& m, std::size_t) {
  if (!p.room) return Drop(p, "Destroy", "not in a room");
  Room& r = *p.room;
  // Matches the first view of a creation only; naming one of its other views finds nothing and the
  // message is dropped.
  auto it = std::find_if(r.creations.begin(), r.creations.end(),
                         [&](const CreationInfo& c) { return c.viewId == m.viewId; });
  if (it == r.creations.end() || it->owner != p.actor)
    return Drop(p, "Destroy", "view " + std::to_string(m.viewId) + " is not its own creation");
  // Removed without an announcement, since the next line decides who hears of it. Without
  // everywhere no player is told, but later joiners no longer receive the object.
  RemoveCreation(r, m.viewId, false);
  if (m.everywhere) BroadcastOthers(r, p.actor, Destroyed{m.viewId});
}

void RelayServer::Impl::Handle(Peer& p, const Stream& m, std::size_t bytes) {
  if (bytes > settings.limits.maxStreamBytes) return Refuse(p, "stream message of " + std::to_string(bytes) + " bytes");
  if (!p.room) return Drop(p, "Stream", "not in a room");
  Room& r = *p.room;
  bool owns = false;
  if (m.viewId > 0 && m.viewId < kViewsPerActor) {
    owns = r.master == p.actor;  // scene views are written by the master client
  } else {
    // Zero and negative identities land here too. Create never registers them, so they find no
    // owner and the stream is dropped.
    auto it = r.viewOwner.find(m.viewId);
    owns = it != r.viewOwner.end() && it->second == p.actor;
  }
  // Not a refusal: a stream may overtake its creation (another channel) or trail its removal.
  if (!owns) return Drop(p, "Stream", "view " + std::to_string(m.viewId) + " is not its own");
  StreamRelayed out{p.actor, m.viewId, m.values};
  stats.relayed += Broadcast(r, Encode(ServerMessage{out}), [&](const Player& pl) { return pl.actor != p.actor; },
                             kStreamChannel, false);
}

}  // namespace moto::net
