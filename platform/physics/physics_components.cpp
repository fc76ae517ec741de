/*
 * Makes the physics component types known to a registry supplied by the caller, one typed
 * registration each; the physics world itself is installed separately, by InstallPhysics.
 */
#include "platform/physics/physics_components.h"

#include "platform/engine/registry.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
  registry.Register<Rigidbody>();
  registry.Register<BoxCollider>();
  registry.Register<SphereCollider>();
  registry.Register<CapsuleCollider>();
  registry.Register<MeshCollider>();
  registry.Register<WheelCollider>();
}

}  // namespace moto
