#pragma once

// How many players are connected to the service with this application, on the object's text.

#include "platform/net/networked_behaviour.h"

namespace moto::online {

class o : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(o)
  void Update() override;
};

}  // namespace moto::online
