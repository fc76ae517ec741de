#pragma once

namespace moto {
class ComponentRegistry;
}

namespace moto::online {

/// Adds the lobby's components to a registry, so the menu scene can name them.
void RegisterOnlineComponents(ComponentRegistry& registry);

}  // namespace moto::online
