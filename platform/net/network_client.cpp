/*
 * Ties one phone's World to its network session: session events become component callbacks, calls
 * on views, and objects created or removed. FrameBegin polls the session and hands its messages to
 * the Dispatcher one by one; FrameEnd writes the state streams of this phone's views and flushes.
 * views_ finds a view by identity for calls and streams, while creations_ holds the root object of
 * each networked creation under its first view identity. LoadLevel sets holdBack_, which stops
 * delivery, though not polling, until the new scene is in or the load has ended without one.
 */
#include "platform/net/network_client.h"

#include <algorithm>

#include "platform/engine/world.h"
#include "platform/net/network_view.h"
#include "platform/net/service_callbacks.h"

namespace moto::net {

/// Turns the session's events into the World's: callbacks of the callback components, calls on
/// views, creations and removals of objects, streams read into observers.
class NetworkClient::Dispatcher : public SessionListener {
 public:
  // The session takes a listener per Deliver call, so this object holds no state beyond the client
  // it acts on.
  explicit Dispatcher(NetworkClient& c) : c_(c) {}

  template <class F>
  void Each(F f) {
    // A handler may create or destroy components; the list is taken before the first call.
    std::vector<ServiceCallbacks*> targets;
    // Disabled components and those on objects already marked destroyed get no callback, even if
    // the object is still listed in the World.
    for (Component* comp : c_.world_.components())
      if (auto* s = dynamic_cast<ServiceCallbacks*>(comp); s && s->isActiveAndEnabled() && !comp->gameObject().destroyed())
        targets.push_back(s);
    for (ServiceCallbacks* s : targets) f(*s);
  }

  void OnConnectedToMaster() override { Each([](ServiceCallbacks& s) { s.OnConnectedToMaster(); }); }
  void OnDisconnected(std::string_view r) override { Each([&](ServiceCallbacks& s) { s.OnDisconnected(r); }); }
  void OnJoinedLobby() override { Each([](ServiceCallbacks& s) { s.OnJoinedLobby(); }); }
  void OnLeftLobby() override { Each([](ServiceCallbacks& s) { s.OnLeftLobby(); }); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    Each([&](ServiceCallbacks& s) { s.OnRoomListUpdate(rooms); });
  }
  void OnCreateRoomFailed(ErrorCode code, std::string_view m) override {
    Each([&](ServiceCallbacks& s) { s.OnCreateRoomFailed(code, m); });
  }
  void OnJoinRoomFailed(ErrorCode code, std::string_view m) override {
    Each([&](ServiceCallbacks& s) { s.OnJoinRoomFailed(code, m); });
  }
  void OnJoinRandomFailed(ErrorCode code, std::string_view m) override {
    Each([&](ServiceCallbacks& s) { s.OnJoinRandomFailed(code, m); });
  }
  // The actor number is stored before any handler runs, because KeepOwnCreations needs it after
  // the connection is gone. Numbering is raised last, so handlers have seen the join before they
  // hear that player numbers changed.
  void OnJoinedRoom() override {
    c_.roomActor_ = c_.localActor();
    Each([](ServiceCallbacks& s) { s.OnJoinedRoom(); });
    c_.RaiseNumbering();
  }
  // Objects are dealt with before the callbacks, so an OnLeftRoom handler already finds creations_
  // empty.
  void OnLeftRoom() override {
    // A room left on purpose takes every creation along. A lost connection leaves this phone's
    // own where they are: the race screen that says the connection is lost still shows the
    // rider's bike, and only the others' copies, which nothing moves any more, go.
    if (c_.state() == ClientState::Disconnected)
      c_.KeepOwnCreations();
    else
      c_.DestroyAllCreations();
    Each([](ServiceCallbacks& s) { s.OnLeftRoom(); });
  }
  void OnPlayerEnteredRoom(const Player& p) override {
    Each([&](ServiceCallbacks& s) { s.OnPlayerEnteredRoom(p); });
    c_.RaiseNumbering();
  }
  // A departure shifts the numbers of the players listed behind the one who left, hence the
  // numbering event after the callback.
  void OnPlayerLeftRoom(const Player& p) override {
    Each([&](ServiceCallbacks& s) { s.OnPlayerLeftRoom(p); });
    c_.RaiseNumbering();
  }
  void OnMasterClientSwitched(const Player& p) override {
    Each([&](ServiceCallbacks& s) { s.OnMasterClientSwitched(p); });
  }
  void OnPlayerPropertiesUpdate(const Player& p, const PropertyTable& changed) override {
    Each([&](ServiceCallbacks& s) { s.OnPlayerPropertiesUpdate(p, changed); });
  }
  // A call for an unknown view is logged and dropped, not kept for later: if the view appears
  // afterwards, the call is not repeated.
  void OnCall(const CallRelayed& call) override {
    NetworkView* view = c_.FindView(call.viewId);
    if (!view) {
      c_.world_.log().Warning("dropped call \"" + call.method + "\" from actor " + std::to_string(call.sender) +
                              ": no object with view " + std::to_string(call.viewId));
      return;
    }
    view->ReceiveCall(call, c_.world_.log());
  }
  void OnCreated(const CreationInfo& info) override { c_.CreateCopy(info); }
  void OnDestroyed(std::int64_t id) override { c_.DestroyCreation(id); }
  void OnStream(const StreamRelayed& s) override {
    NetworkView* view = c_.FindView(s.viewId);
    // Streams are unreliable and may trail a removal or overtake a creation: no log line.
    if (!view || view->isMine()) return;
    // The stream is read by the same Serialize that writes it on the owner's phone. A failure is
    // recorded in the stream rather than thrown, so it has to be asked for afterwards.
    ViewStream in(s.values);
    view->Serialize(in, MessageInfo{s.sender});
    if (in.failed())
      c_.world_.log().Warning("dropped a stream for view " + std::to_string(s.viewId) + " from actor " +
                              std::to_string(s.sender) + ": " + in.error());
  }

 private:
  NetworkClient& c_;
};

// Initialization order matters: sendRate is read from options before options is moved into
// options_, and the session is then built from options_, not from the moved-from parameter. The
// log callback keeps a reference to the World, so the World must outlive the session.
NetworkClient::NetworkClient(World& world, NetworkClientOptions options)
    : sendRate(options.sendRate),
      world_(world),
      options_(std::move(options)),
      session_(options_.session, [&world](std::string_view line) { world.log().Info(line); }),
      dispatcher_(std::make_unique<Dispatcher>(*this)) {
  settings.useNameServer = true;
}

// No FrameEnd will follow, so what Disconnect leaves to send has to be flushed here.
NetworkClient::~NetworkClient() {
  session_.Disconnect();
  session_.Flush();
}

// The cast gives null both for an empty slot and for a module of another type in it.
NetworkClient* NetworkClient::Find(World& world) { return dynamic_cast<NetworkClient*>(world.network()); }

NetworkClient& NetworkClient::Of(World& world) {
  return RequireSlot(Find(world), "a network client (NetworkClient::Install)");
}

// The reference is taken before ownership moves to the World; the object itself does not move, so
// the reference holds as long as the World keeps the client in its slot.
NetworkClient& NetworkClient::Install(World& world, NetworkClientOptions options) {
  auto client = std::make_unique<NetworkClient>(world, std::move(options));
  NetworkClient& ref = *client;
  world.SetNetwork(std::move(client));
  return ref;
}

// Works on a copy of the settings, so a relay address filled in below is not written back: the
// public settings keep their empty address and the next connect chooses a relay again.
bool NetworkClient::ConnectUsingSettings() {
  ConnectSettings s = settings;
  if (s.serverAddress.empty()) {
    // No server set up: meet the other phones of this process on an in-process relay.
    LocalRelay* relay = options_.relay;
    if (!relay) {
      // The relay is made once and kept as a member, so a reconnect finds it still serving on the
      // same port.
      if (!ownRelay_) ownRelay_ = std::make_unique<LocalRelay>(std::vector<std::string>{s.appId});
      relay = ownRelay_.get();
    }
    if (!relay->running()) {
      world_.log().Error("the in-process relay did not start: " + relay->error());
      return false;
    }
    s.serverAddress = relay->address();
  }
  return session_.Connect(s);
}

void NetworkClient::Disconnect() { session_.Disconnect(); }

bool NetworkClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  net::CreateRoom c;
  c.name = name;
  c.maxPlayers = options.maxPlayers;
  c.playerTtlMs = options.playerTtlMs;
  c.isOpen = options.isOpen;
  c.isVisible = options.isVisible;
  return session_.CreateRoom(c);
}

// Copies the players, since the session's pointers may not outlast the next change to the room.
std::vector<Player> NetworkClient::PlayerList() const {
  std::vector<Player> out;
  for (const Player* p : session_.PlayerList()) out.push_back(*p);
  return out;
}

// The result always holds a value. Outside a room it is put together from the session's name and
// properties, and its actor number stays at the default.
std::optional<Player> NetworkClient::LocalPlayer() const {
  if (const Player* p = session_.LocalPlayer()) return *p;
  // Outside a room the local player still has a name and its properties.
  Player p;
  p.nickName = session_.nickName();
  p.customProperties = session_.localProperties();
  p.isLocal = true;
  return p;
}

std::optional<Player> NetworkClient::FindPlayer(std::int64_t actor) const {
  if (const Player* p = session_.FindPlayer(actor)) return *p;
  return std::nullopt;
}

// The number is a position, not an identity. With actors 2, 5 and 7 in the room, actor 5 has
// number 1; once actor 2 leaves, it has number 0. Store the actor number, not this, for anything
// that must last.
int NetworkClient::PlayerNumber(std::int64_t actor) const {
  const auto list = session_.PlayerList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->actorNumber == actor) return int(i);
  return -1;
}

// Tokens count up from 1 and are not reused, so an old token cannot remove a newer listener. The
// map is ordered by token, so listeners run in the order they subscribed.
int NetworkClient::SubscribeNumbering(std::function<void()> listener) {
  numberingListeners_[nextToken_] = std::move(listener);
  return nextToken_++;
}

void NetworkClient::UnsubscribeNumbering(int token) { numberingListeners_.erase(token); }

// Listeners are copied first, because one may subscribe or unsubscribe while being called and so
// change the map. One removed during the round still gets this round's call. The callback
// components follow after all listeners.
void NetworkClient::RaiseNumbering() {
  std::vector<std::function<void()>> listeners;
  for (auto& [t, l] : numberingListeners_) listeners.push_back(l);
  for (auto& l : listeners) l();
  dispatcher_->Each([](ServiceCallbacks& s) { s.OnPlayerNumberingChanged(); });
}

// Null for an unknown identity and also for an entry whose view has since been destroyed, so
// callers need one check for both.
NetworkView* NetworkClient::FindView(std::int64_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second.get();
}

// Views without a positive identity are left out. If two live views claim one identity, the clash
// is logged and the later one takes the entry.
void NetworkClient::RegisterView(NetworkView& view) {
  if (view.viewId() <= 0) return;
  if (NetworkView* other = FindView(view.viewId()); other && other != &view)
    world_.log().Error("two objects carry view " + std::to_string(view.viewId()) + ": \"" +
                       other->gameObject().path() + "\" and \"" + view.gameObject().path() + "\"");
  views_[view.viewId()] = Ref<NetworkView>(&view);
}

// Erases the entry only if it is this view's or its view is gone. Without that test, a view whose
// entry another has taken over would remove the other's registration as it goes.
void NetworkClient::UnregisterView(NetworkView& view) {
  auto it = views_.find(view.viewId());
  if (it != views_.end() && (it->second.get() == &view || !it->second)) views_.erase(it);
}

// The object is made locally first, because the number of views in it decides how many identities
// to reserve; only then are the others told. Each refusal returns null before anything is sent.
GameObject* NetworkClient::Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation,
                                       int group, const ValueList& data) {
  if (!inRoom()) {
    world_.log().Warning("networked creation of \"" + templateName + "\" refused: not in a room");
    return nullptr;
  }
  if (const std::string why = NotACreationTemplate(templateName); !why.empty()) {
    world_.log().Error("networked creation: " + why);
    return nullptr;
  }
  GameObject* object = nullptr;
  try {
    object = &world_.Instantiate(templateName, position, rotation);
  } catch (const std::exception& e) {
    world_.log().Error(std::string("networked creation: ") + e.what());
    return nullptr;
  }
  std::vector<NetworkView*> views;
  object->GetComponentsInChildren(views);
  // Identities form one consecutive block. If the block starts at 2001 and the object has three
  // views, they get 2001, 2002 and 2003, and creations_ lists the object under 2001 alone.
  const auto count = std::int64_t(std::max<std::size_t>(1, views.size()));
  const std::int64_t first = session_.AllocateViewIds(count);
  // Zero means that no block could be reserved. The object exists already, so it is removed again
  // rather than left as one the other phones never hear of.
  if (first == 0) {
    world_.log().Error("networked creation of \"" + templateName + "\": no view identity left");
    world_.Destroy(object);
    return nullptr;
  }
  // This order must match the one in CreateCopy: the k-th view here and the k-th view of a copy
  // share an identity, which is how calls and streams find their counterpart.
  for (std::size_t k = 0; k < views.size(); ++k)
    views[k]->AssignCreation(first + std::int64_t(k), localActor(), k == 0);
  creations_[first] = Ref<GameObject>(object);
  CreationInfo info;
  info.owner = localActor();
  info.viewId = first;
  info.viewCount = count;
  info.templateName = templateName;
  info.position = {position.x, position.y, position.z};
  info.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  info.group = group;
  info.data = data;
  session_.SendCreate(info);
  return object;
}

// Accepts just the root object of a creation: a view further down carries a later identity of the
// block, which is no key in creations_. A null object returns false without a log line.
bool NetworkClient::Destroy(GameObject* object) {
  if (!object) return false;
  auto* view = object->GetComponent<NetworkView>();
  auto it = view ? creations_.find(view->viewId()) : creations_.end();
  if (it == creations_.end() || view->ownerActor() != localActor()) {
    world_.log().Warning("networked removal of \"" + object->name + "\" refused: not a creation of this phone");
    return false;
  }
  // Marked before the World destroys the object, so that the view's OnDestroy does not report the
  // same removal a second time.
  view->MarkDestroyedByNetwork();
  session_.SendDestroy(view->viewId(), true);
  creations_.erase(it);
  world_.Destroy(object);
  return true;
}

void NetworkClient::CreateCopy(const CreationInfo& info) {
  // An entry whose object has been destroyed does not count as present, so the creation is then
  // made anew and the entry replaced.
  if (creations_.count(info.viewId) && creations_[info.viewId]) return;  // already here (our own)
  // The name is another phone's to choose: only a template made for networked creation is copied
  // here, never any other of the content (a second race screen or lobby over this phone's own).
  if (const std::string why = NotACreationTemplate(info.templateName); !why.empty()) {
    world_.log().Error("dropped a creation from actor " + std::to_string(info.owner) + ": " + why);
    return;
  }
  GameObject* object = nullptr;
  try {
    object = &world_.Instantiate(info.templateName, {info.position.x, info.position.y, info.position.z},
                                 {info.rotation.x, info.rotation.y, info.rotation.z, info.rotation.w});
  } catch (const std::exception& e) {
    world_.log().Error(std::string("dropped a creation: ") + e.what());
    return;
  }
  std::vector<NetworkView*> views;
  object->GetComponentsInChildren(views);
  if (std::int64_t(views.size()) > info.viewCount)
    world_.log().Warning("creation of \"" + info.templateName + "\" carries more views here than on its owner's phone");
  // Stops at the number of identities the owner reserved. With viewCount 2 and three views here,
  // the third gets none, since the next number may belong to another creation.
  for (std::size_t k = 0; k < views.size() && std::int64_t(k) < info.viewCount; ++k)
    views[k]->AssignCreation(info.viewId + std::int64_t(k), info.owner, k == 0);
  creations_[info.viewId] = Ref<GameObject>(object);
}

// Follows the chain of base templates from the named one; the first NetworkView found on a root
// decides. If "bike_red" has no view itself but copies "bike", whose view has no viewID, the
// second step returns the empty string, meaning accepted. Malformed JSON that throws becomes a
// reason for refusal.
std::string NetworkClient::NotACreationTemplate(const std::string& name) {
  std::string current = name;
  try {
    // The limit of 16 templates ends the walk when templates copy each other in a circle.
    for (int depth = 0; depth < 16; ++depth) {
      if (!world_.TemplateExists(current)) return "no template \"" + current + "\"";
      const nlohmann::json& root = world_.TemplateJson(current);
      if (const auto components = root.find("components"); components != root.end() && components->is_array())
        for (const auto& c : *components)
          if (c.is_object() && c.value("type", "") == "NetworkView") {
            const auto id = c.find("viewID");
            // A missing viewID or an integer 0 marks a view that gets its identity at creation.
            // Any other value, including one that is not an integer, is refused.
            if (id == c.end() || (id->is_number_integer() && id->get<std::int64_t>() == 0)) return {};
            return "template \"" + name + "\" carries a scene view, not one for networked creation";
          }
      const auto base = root.find("template");
      if (base == root.end() || !base->is_string()) break;
      current = base->get<std::string>();
    }
  } catch (const std::exception& e) {
    return e.what();
  }
  return "template \"" + name + "\" has no network view on its root";
}

// An unknown identity is ignored, so a removal for something already gone here does no harm. The
// entry goes even if its object was destroyed before.
void NetworkClient::DestroyCreation(std::int64_t rootViewId) {
  auto it = creations_.find(rootViewId);
  if (it == creations_.end()) return;
  if (GameObject* o = it->second.get()) world_.Destroy(o);
  creations_.erase(it);
}

void NetworkClient::DestroyAllCreations() {
  for (auto& [id, obj] : creations_)
    if (GameObject* o = obj.get()) world_.Destroy(o);
  creations_.clear();
}

// Compares owners with the stored roomActor_ rather than the session's current actor number, as
// the room has been left by now. An object whose root view is missing, or any object while
// roomActor_ is still 0, counts as foreign and is destroyed.
void NetworkClient::KeepOwnCreations() {
  for (auto& [id, obj] : creations_) {
    GameObject* o = obj.get();
    if (!o) continue;
    auto* root = o->GetComponent<NetworkView>();
    if (!root || roomActor_ == 0 || root->ownerActor() != roomActor_) {
      world_.Destroy(o);
      continue;
    }
    std::vector<NetworkView*> views;
    o->GetComponentsInChildren(views);
    for (NetworkView* v : views) v->KeepAsLocalObject();
  }
  // The kept objects are no longer networked creations, so a later Destroy on this client refuses
  // them and leaving another room does not remove them.
  creations_.clear();
}

void NetworkClient::LoadLevel(int buildIndex) {
  world_.LoadScene(buildIndex);
  // Hold back only for a load that will happen; a refused one must not stop the traffic.
  if (world_.sceneLoadPending()) holdBack_ = true;
}

void NetworkClient::SceneLoaded() { holdBack_ = false; }

// Polling goes on while delivery is held back, so arriving messages wait in the session's queue
// and keep their order until the scene is in.
void NetworkClient::FrameBegin() {
  // A load that ended without a new scene (a bad file) lets the traffic go on as well.
  if (holdBack_ && !world_.sceneLoadPending()) holdBack_ = false;
  session_.Poll();
  // One at a time: a handler may start a scene load (the start command does), and what follows
  // it must wait for the new scene.
  while (!holdBack_ && session_.pendingIncoming() > 0) session_.Deliver(*dispatcher_, 1);
}

// Unscaled time keeps the stream rate independent of slowed or paused game time. The flush happens
// each frame, so calls and creations do not wait for the next stream.
void NetworkClient::FrameEnd() {
  sinceSend_ += world_.time().unscaledDeltaTime();
  if (sendRate > 0 && sinceSend_ >= 1.0 / sendRate) {
    // Keeps the remainder so the average rate holds, yet sends once however long the frame was. At
    // 20 per second the interval is 0.05 s: after 0.12 s one round goes out and 0.02 s carries
    // over.
    sinceSend_ = std::fmod(sinceSend_, 1.0 / sendRate);
    SendStreams();
  }
  session_.Flush();
}

// The views are gathered before any is serialized, because an observer's code may register or
// remove views and so change views_. Inactive objects send nothing, and a view whose observers
// wrote no values produces no message.
void NetworkClient::SendStreams() {
  if (!inRoom()) return;
  std::vector<NetworkView*> mine;
  for (auto& [id, ref] : views_)
    if (NetworkView* v = ref.get(); v && v->isMine() && v->gameObject().activeInHierarchy()) mine.push_back(v);
  for (NetworkView* v : mine) {
    ViewStream out;
    v->Serialize(out, MessageInfo{localActor()});
    if (out.count() > 0) session_.SendStream(v->viewId(), out.TakeValues());
  }
}

}  // namespace moto::net
