#pragma once

namespace moto {
class ComponentRegistry;
}

namespace moto::bike {

/// Adds the bike's components (ZelvoTorvane, ZelvoTorvane1) to a registry.
void RegisterBikeComponents(ComponentRegistry& registry);

}  // namespace moto::bike
