#pragma once
// The lobby's widgets by their path under the lobby's root object, for the jobs that press them
// as a player would (the in-process online job and the scripted window).

#include <string_view>

#include "platform/engine/world.h"

namespace moto::apps {

inline GameObject* LobbyObject(World& world, std::string_view path) {
  GameObject* root = world.Find("Lobby");
  Transform* t = root ? root->transform().Find(path) : nullptr;
  return t ? &t->gameObject() : nullptr;
}

}  // namespace moto::apps
