/*
 * Gives an object its identity on the network and carries calls and state streams between it and
 * its counterparts on other phones. A view gets its identity either from the scene in Awake or
 * from the client through AssignCreation, and registers with the client so that incoming traffic
 * can find it. Calls are looked up by name among the registered ones; streams pass through the
 * object's observers in a fixed order, with the same code for writing and reading. creationOwner_
 * tells the two kinds apart: 0 for a scene object, otherwise the actor that created it.
 */
#include "platform/net/network_view.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/networked_behaviour.h"

namespace moto::net {

NetworkClient* NetworkView::client() const { return NetworkClient::Find(gameObject().world()); }

NetworkClient* NetworkedBehaviour::network() const { return NetworkClient::Find(gameObject().world()); }

// Scene objects belong to whoever is master at the moment, so their control passes on with a
// master switch without any change to the view. Outside a room a scene object has owner 0.
std::int64_t NetworkView::ownerActor() const {
  if (creationOwner_ != 0) return creationOwner_;
  NetworkClient* c = client();
  return c && c->inRoom() ? c->masterActor() : 0;
}

std::optional<Player> NetworkView::owner() const {
  NetworkClient* c = client();
  if (!c) return std::nullopt;
  return c->FindPlayer(ownerActor());
}

// Without a room a creation counts as not this phone's as long as creationOwner_ is set, even if
// this phone made it.
bool NetworkView::isMine() const {
  NetworkClient* c = client();
  if (!c || !c->inRoom()) return creationOwner_ == 0;  // offline, a scene's objects are this phone's
  return ownerActor() == c->localActor();
}

void NetworkView::Awake() {
  // A creation whose identity was assigned before Awake is already registered and must not be
  // treated as a scene view, although its viewID is set too. A viewID of 0 leaves the view
  // unregistered until AssignCreation.
  if (creationOwner_ == 0 && viewID > 0) {
    if (viewID >= kViewsPerActor) {
      log().Error(gameObject().path() + ": NetworkView field \"viewID\": " + std::to_string(viewID) +
                  " is not a scene identity (1 to " + std::to_string(kViewsPerActor - 1) + ")");
      return;
    }
    id_ = viewID;
    if (NetworkClient* c = client()) c->RegisterView(*this), registered_ = true;
  }
}

// The old registration has to go before id_ changes, because UnregisterView looks the entry up by
// the current identity.
void NetworkView::AssignCreation(std::int64_t id, std::int64_t owner, bool root) {
  NetworkClient* c = client();
  if (registered_ && c) c->UnregisterView(*this);
  id_ = id;
  viewID = int(id);
  creationOwner_ = owner;
  creationRoot_ = root;
  if (c) c->RegisterView(*this), registered_ = true;
}

void NetworkView::OnDestroy() {
  NetworkClient* c = client();
  if (!c || !registered_) return;
  c->UnregisterView(*this);
  // The owner's object went (a scene change, or destroyed here): the room forgets it, so a later
  // joiner gets no copy of something that no longer exists; copies elsewhere stay until their
  // own scene goes or the owner leaves the room.
  if (creationRoot_ && creationOwner_ == c->localActor() && c->inRoom() && !destroyedByNetwork_)
    c->session().SendDestroy(id_, false);
  // Identities are handed back one by one as each view goes, not as a block, so a child view
  // destroyed early frees just its own.
  if (creationOwner_ != 0 && creationOwner_ == c->localActor()) c->session().ReleaseViewIds(id_, 1);
}

// The same component may register a name again, which replaces its entry, and a name whose
// component has been destroyed is free to be taken over.
void NetworkView::AddCall(const std::string& name, Registered r) {
  auto it = calls_.find(name);
  if (it != calls_.end() && it->second.component && it->second.component.get() != r.component.get()) {
    log().Error(gameObject().path() + ": call \"" + name + "\" is registered twice on view " +
                std::to_string(id_) + "; the first stays");
    return;
  }
  calls_[name] = std::move(r);
}

// True or false comes from the session once the view has a client and a positive identity; until
// then nothing is sent and the reason is logged.
bool NetworkView::SendCall(const std::string& name, const ValueList& args) {
  NetworkClient* c = client();
  if (!c) {
    log().Warning("call \"" + name + "\" not sent: this phone has no network client");
    return false;
  }
  if (id_ <= 0) {
    log().Warning(gameObject().path() + ": call \"" + name + "\" not sent: the view has no identity");
    return false;
  }
  return c->session().SendCall(id_, name, args);
}

void NetworkView::ReceiveCall(const CallRelayed& call, Log& log) {
  auto it = calls_.find(call.method);
  if (it == calls_.end() || !it->second.component) {
    log.Warning("dropped call \"" + call.method + "\" from actor " + std::to_string(call.sender) + " on view " +
                std::to_string(id_) + ": no such method");
    return;
  }
  std::string why;
  // The sender is known just while the method runs and is cleared afterwards, so code running
  // outside a call does not see a stale one.
  current_ = MessageInfo{call.sender};
  const bool ok = it->second.invoke(call.args, &why);
  current_ = {};
  if (!ok)
    log.Warning("dropped call \"" + call.method + "\" from actor " + std::to_string(call.sender) + " on view " +
                std::to_string(id_) + ": " + why);
}

// The component list is searched once and the result kept, so observers added to the object later
// are not picked up. The entries are weak enough to notice destruction: one that is gone is
// skipped when the result is built.
std::vector<StreamObserver*> NetworkView::Observers() {
  if (!observersResolved_) {
    observersResolved_ = true;
    observers_.clear();
    for (const auto& c : gameObject().components()) {
      auto* o = dynamic_cast<StreamObserver*>(c.get());
      if (!o) continue;
      // An empty observedTypes means all stream observers on the object, in component order.
      if (!observedTypes.empty() &&
          std::find(observedTypes.begin(), observedTypes.end(), c->TypeName()) == observedTypes.end())
        continue;
      observers_.emplace_back(c.get());
    }
    if (!observedTypes.empty()) {
      // Keep the order the scene gave.
      std::vector<Ref<Component>> ordered;
      // Values in a stream carry no names, so both sides must visit observers in the same order.
      // With observedTypes "B", "A" the B observers come first, wherever they stand on the object.
      for (const auto& t : observedTypes)
        for (auto& r : observers_)
          if (r && r->TypeName() == t) ordered.push_back(r);
      observers_ = std::move(ordered);
    }
  }
  std::vector<StreamObserver*> out;
  for (auto& r : observers_)
    if (Component* c = r.get()) out.push_back(dynamic_cast<StreamObserver*>(c));
  return out;
}

// Serves both directions. For a received stream each observer is called twice, first on a check
// stream and then on the real one, so OnSerializeView must not change anything while the stream is
// checking.
void NetworkView::Serialize(ViewStream& stream, const MessageInfo& info) {
  const std::vector<StreamObserver*> observers = Observers();
  if (stream.isReading() && !stream.checking()) {
    // The whole message is decoded before any observer takes a value from it: one whose later
    // part fails (a pose of the wrong types, say) must not have moved the copy with its first.
    ViewStream check = ViewStream::CheckOnly(stream.values());
    for (StreamObserver* o : observers) {
      o->OnSerializeView(check, info);
      if (check.failed()) break;
    }
    // Left-over values also reject the message, as they show that the two sides disagree on the
    // layout. With 7 values sent and 5 read, the error reports 2 items more, and no observer has
    // applied anything.
    if (!check.failed() && check.read() != check.count())
      check.Fail(std::to_string(check.count() - check.read()) + " items more than the observers read");
    if (check.failed()) return stream.Fail(check.error());
  }
  for (StreamObserver* o : observers) {
    o->OnSerializeView(stream, info);
    if (stream.failed()) return;
  }
}

}  // namespace moto::net
