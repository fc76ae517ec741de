/*
 * Registers each networking component type, by template argument, in the registry that the caller
 * passes in.
 */
#include "platform/net/register_net_components.h"

#include "platform/engine/registry.h"
#include "platform/net/network_view.h"
#include "platform/net/pose_sync.h"

namespace moto::net {

void RegisterNetComponents(ComponentRegistry& registry) {
  registry.Register<NetworkView>();
  registry.Register<PoseSync>();
}

}  // namespace moto::net
