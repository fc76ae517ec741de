#pragma once

namespace moto {
class ComponentRegistry;
}

namespace moto::net {

/// Adds the service's own components (NetworkView, PoseSync) to a registry, so scenes and
/// templates can name them.
void RegisterNetComponents(ComponentRegistry& registry);

}  // namespace moto::net
