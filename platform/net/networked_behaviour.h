#pragma once

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_view.h"

namespace moto::net {

class NetworkClient;

/// Base of components that use the service through their object's network identity: the view
/// (on this object or the nearest parent), whether this phone owns it, and the phone's client.
/// It is a stream observer with nothing to say; a component that streams overrides the hook.
class NetworkedBehaviour : public Component, public StreamObserver {
 public:
  NetworkView* networkView() const {
    if (!view_) view_.reset(gameObject().GetComponentInParent<NetworkView>());
    return view_.get();
  }
  /// True when this phone owns the object; an object without a view is nobody's but this phone's.
  bool isMine() const {
    NetworkView* v = networkView();
    return !v || v->isMine();
  }
  /// The phone's service client; null when the World has none.
  NetworkClient* network() const;
  void OnSerializeView(ViewStream&, const MessageInfo&) override {}

 private:
  mutable Ref<NetworkView> view_;
};

}  // namespace moto::net
