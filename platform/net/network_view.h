#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/net/client_session.h"
#include "platform/net/view_stream.h"

namespace moto::net {

class NetworkClient;

/// What a receiver may know about the message it is handling.
struct MessageInfo {
  std::int64_t sender = 0;  ///< actor number of the sending player, as the server saw it
};

/// A component whose state a network view carries in its stream.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void OnSerializeView(ViewStream& stream, const MessageInfo& info) = 0;
};

/// The network identity of an object: the same identity on every phone of the room, an owner,
/// named calls that components register with typed arguments, and the stream that the owner's
/// observed components write and the other copies read.
///
/// Scene views carry a fixed identity from 1 to 999 set in the scene and belong to the room's
/// master client; views of networked creations get theirs from the creating player.
class NetworkView : public Component {
 public:
  MOTO_COMPONENT(NetworkView)
  void Fields(FieldVisitor& v) override {
    v("viewID", viewID);
    v("observedTypes", observedTypes);
  }

  /// Scene identity (1..999); creations overwrite it with their own.
  int viewID = 0;
  /// Type names of the components on this object that the stream carries, in order; empty
  /// means every stream observer on the object, in the order they were added.
  std::vector<std::string> observedTypes;

  std::int64_t viewId() const { return id_; }
  /// Actor number of the owner: the creator, or the master client for scene views.
  std::int64_t ownerActor() const;
  std::optional<Player> owner() const;
  /// Whether this phone's player owns the object (and so drives it and writes its stream).
  bool isMine() const;

  /// Makes `method` of `component` callable by name from every phone. The arguments a call
  /// brings must match its parameter types exactly, or the call is dropped with a log line.
  template <class C, class... A>
  void RegisterCall(const std::string& name, C* component, void (C::*method)(A...)) {
    Registered r;
    r.component.reset(component);
    r.invoke = [component, method](const ValueList& args, std::string* why) {
      return Invoke<C, std::decay_t<A>...>(component, method, args, why, std::index_sequence_for<A...>{});
    };
    AddCall(name, std::move(r));
  }
  /// Calls the method on every phone of the room, this one included, in the order the server
  /// relays calls; this phone runs it when its own copy comes back.
  template <class... A>
  bool Call(const std::string& name, const A&... args) {
    return SendCall(name, ValueList{ToValue(args)...});
  }
  bool SendCall(const std::string& name, const ValueList& args);
  /// The sender of the call being handled now (0 outside a call).
  const MessageInfo& currentCall() const { return current_; }

  /// Observed components, resolved when the view starts (or at its first use).
  std::vector<StreamObserver*> Observers();

  // The client's side.
  void Awake() override;
  void OnDestroy() override;
  void AssignCreation(std::int64_t id, std::int64_t owner, bool root);
  void MarkDestroyedByNetwork() { destroyedByNetwork_ = true; }
  /// The room is gone with the connection: this phone's creation stays as one of its own scene's
  /// objects, which nobody else owns or copies any more.
  void KeepAsLocalObject() {
    creationOwner_ = 0;
    creationRoot_ = false;
  }
  void ReceiveCall(const CallRelayed& call, Log& log);
  void Serialize(ViewStream& stream, const MessageInfo& info);

 private:
  struct Registered {
    Ref<Component> component;
    std::function<bool(const ValueList&, std::string*)> invoke;
  };
  void AddCall(const std::string& name, Registered r);

  template <class C, class... D, class M, std::size_t... I>
  static bool Invoke(C* c, M method, const ValueList& args, std::string* why, std::index_sequence<I...>) {
    if (args.size() != sizeof...(D)) {
      *why = "takes " + std::to_string(sizeof...(D)) + " arguments, the call brought " + std::to_string(args.size());
      return false;
    }
    std::tuple<D...> converted;
    bool ok = true;
    std::size_t bad = 0;
    ((ok = ok && (FromValue(args[I], std::get<I>(converted)) || (bad = I, false))), ...);
    if (!ok) {
      *why = "argument " + std::to_string(bad + 1) + " is " + std::string(net::TypeName(TypeOf(args[bad])));
      return false;
    }
    (c->*method)(std::get<I>(converted)...);
    return true;
  }

  NetworkClient* client() const;

  std::int64_t id_ = 0;
  std::int64_t creationOwner_ = 0;  // 0 for scene views
  bool creationRoot_ = false;
  bool destroyedByNetwork_ = false;  // removed through NetworkClient::Destroy, already announced
  bool registered_ = false;
  std::map<std::string, Registered, std::less<>> calls_;
  std::vector<Ref<Component>> observers_;
  bool observersResolved_ = false;
  MessageInfo current_;
};

}  // namespace moto::net
