#pragma once

// A headless World with physics and helpers to put boxes, spheres and wheeled bodies in it.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto::test {

inline const ComponentRegistry& PhysicsRegistry() {
  static const ComponentRegistry registry = [] {
    ComponentRegistry r;
    RegisterEngineComponents(r);
    RegisterPhysicsComponents(r);
    return r;
  }();
  return registry;
}

class PhysicsFixture : public ::testing::Test {
 protected:
  PhysicsFixture() : world(PhysicsRegistry(), WorldSettings{}), physics(InstallPhysics(world)) {}

  /// Runs whole fixed steps (one frame each).
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Frame(world.time().fixedDeltaTime);
  }
  void Seconds(float s) { Step(static_cast<int>(s / world.time().fixedDeltaTime + 0.5f)); }

  GameObject& StaticBox(const std::string& name, Vector3 position, Vector3 size, Transform* parent = nullptr) {
    GameObject& o = world.CreateObject(name, parent);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  GameObject& Ground(float size = 400) { return StaticBox("Ground", {0, -0.5f, 0}, {size, 1, size}); }

  GameObject& DynamicBox(const std::string& name, Vector3 position, Vector3 size, float mass) {
    GameObject& o = world.CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().size = size;
    o.AddComponent<Rigidbody>().mass = mass;
    return o;
  }

  World world;
  PhysicsWorld& physics;
};

}  // namespace moto::test
