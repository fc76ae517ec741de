// The local player's objects in the room: view identities, calls, creations, removals and
// streams, each refused here with a log line when the server would refuse it.

#include "platform/net/client_session.h"

#include <cmath>

#include "platform/net/wire_text.h"

namespace moto::net {

// Hands out the local player's view identities from ownViews_ and turns object operations into
// messages for Send. The senders share one path: inRoom() first, then, where values are carried,
// their wire size and finiteness, and only then Send. True means the message was passed to Send,
// not that the server took it. Reserving and releasing identities is separate from sending
// creations and removals.
std::int64_t ClientSession::AllocateViewIds(std::int64_t count) {
  if (!inRoom() || count < 1 || count > kMaxViewsPerCreation) return 0;
  // Identities start one above base. With 1000 views per actor, say, actor 2 would draw from 2001
  // to 2999, so two actors' ranges never meet.
  const std::int64_t base = localActor_ * kViewsPerActor;
  // Looks for the lowest run of free neighbours. With offsets 1 and 2 taken and a count of 2,
  // starts 1 and 2 fail and base + 3 is returned.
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
  // NaN or an infinity in any one component refuses the whole creation.
  const auto finite = [](auto... f) { return (std::isfinite(f) && ...); };
  if (!AllFinite(info.data) || !finite(info.position.x, info.position.y, info.position.z) ||
      !finite(info.rotation.x, info.rotation.y, info.rotation.z, info.rotation.w)) {
    Log("creation of \"" + info.templateName + "\" not sent: its pose or data hold a number that is not finite");
    return false;
  }
  Send(Create{info});
  return true;
}

// The identity stays reserved in ownViews_ until ReleaseViewIds frees it.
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
  // False selects the unreliable channel, where a lost update is not sent again.
  Send(Stream{viewId, values}, false);
  return true;
}

}  // namespace moto::net
