#pragma once

namespace moto {
class ComponentRegistry;
}

namespace moto::online {

/// Adds the online race's components (spawning, networked start, rider stream, tag, finish line).
void RegisterOnlineRaceComponents(ComponentRegistry& registry);

}  // namespace moto::online
