#pragma once

// How the race components find their partners: by scene object name, at the moment they need
// them. A missing object or component gives null and stops only the operation that needed it.

#include <string_view>

#include "platform/engine/world.h"

namespace moto::race {

class gk;

/// The first component of type T on the active object named `name`; null when either is missing.
template <class T>
T* FindOn(World& world, std::string_view name) {
  GameObject* object = world.Find(name);
  return object ? object->GetComponent<T>() : nullptr;
}

/// The level set-up record on "Plane".
gk* FindLevelRecord(World& world);

/// A race against the computer bike: the stored "ai" is 1 (an online room of one player), or
/// the level itself is marked for it.
bool RaceAgainstComputer(World& world);

/// The bike root of a collider that touches the race triggers: the colliders sit two levels
/// below the root. Null when the hierarchy is shallower.
GameObject* BikeRootOf(GameObject& collider);

}  // namespace moto::race
