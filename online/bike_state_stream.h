#pragma once

// The rider's side of a networked bike, carried from the owner's copy to the others in the bike
// view's stream: reversing and throttle always, the two visible wheels' spin angles only while
// the throttle is exactly 0. The pose travels separately.

#include "bike/zelvo_torvane.h"
#include "platform/net/networked_behaviour.h"

namespace moto::online {

class tb : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(tb)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnSerializeView(net::ViewStream& stream, const net::MessageInfo& info) override;

  Ref<bike::ZelvoTorvane> r;  ///< the bike controller on this object, found at start
};

}  // namespace moto::online
