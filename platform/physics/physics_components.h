#pragma once

namespace moto {

class ComponentRegistry;

/// Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and WheelCollider.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace moto
