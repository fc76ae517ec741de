#pragma once

// Gives its object the tag "Player" when it starts: the race triggers know bikes by it.

#include "platform/net/networked_behaviour.h"

namespace moto::online {

class tag : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(tag)
  void Start() override;

  static constexpr const char* kTag = "Player";
};

}  // namespace moto::online
