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


/// Records the physics callbacks an object receives.
class PhysicsSpy : public Component {
 public:
  MOTO_COMPONENT(PhysicsSpy)
  void OnTriggerEnter(Collider& other) override { triggers.push_back(other.gameObject().name); }
  void OnCollisionEnter(const Collision& c) override {
    collisions.push_back(c.gameObject ? c.gameObject->name : "");
    last = c;
  }
  std::vector<std::string> triggers;
  std::vector<std::string> collisions;
  Collision last;
};

/// Wheel positions below a box body: the wheels' objects sit at `local`, the suspension hangs
/// down from there.
struct WheelPlacement {
  Vector3 local;
  bool front = false;
};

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

  /// A box body of `mass` kg with wheel colliders on child objects (radius 0.3 m, travel 0.3 m,
  /// rest at half travel): on flat ground at y = 0 the root rests at y = 0.8, its centre of mass
  /// 0.3 m above the ground.
  GameObject& WheeledBody(const std::string& name, Vector3 position, const std::vector<WheelPlacement>& wheels, float mass,
                          Vector3 boxSize = {1.2f, 0.4f, 2.0f}) {
    GameObject& o = world.CreateObject(name);
    o.transform().SetPosition(position);
    o.AddComponent<BoxCollider>().size = boxSize;
    auto& rb = o.AddComponent<Rigidbody>();
    rb.mass = mass;
    rb.canSleep = false;
    rb.centerOfMass = {0, -0.5f, 0};
    int n = 0;
    for (const WheelPlacement& placed : wheels) {
      GameObject& w = world.CreateObject(name + (placed.front ? " front wheel " : " wheel ") + std::to_string(n++), &o.transform());
      w.transform().localPosition = placed.local;
      auto& wc = w.AddComponent<WheelCollider>();
      wc.radius = 0.3f;
      wc.suspensionDistance = 0.3f;
      wc.suspensionSpring = {30000, 3000, 0.5f};
    }
    return o;
  }
  static std::vector<WheelPlacement> FourWheels() {
    return {{{-0.6f, -0.35f, 0.8f}, true}, {{0.6f, -0.35f, 0.8f}, true}, {{-0.6f, -0.35f, -0.8f}}, {{0.6f, -0.35f, -0.8f}}};
  }
  static std::vector<WheelPlacement> TwoWheels() { return {{{0, -0.35f, 0.7f}, true}, {{0, -0.35f, -0.7f}}}; }
  static std::vector<WheelCollider*> Wheels(GameObject& body) {
    std::vector<WheelCollider*> out;
    body.GetComponentsInChildren(out);
    return out;
  }

  World world;
  PhysicsWorld& physics;
};

}  // namespace moto::test
