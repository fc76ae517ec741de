#pragma once

// A phone with physics and every component a bike scene names, on the real content or on a
// scratch copy of it that a test may change.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bike/register.h"
#include "bike/zelvo_torvane.h"
#include "bike/zelvo_torvane1.h"
#include "frontend/register.h"
#include "frontend/touch_steering.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "presentation/register.h"
#include "race/level_record.h"
#include "race/register.h"
#include "support/test_content.h"

namespace moto::bike::test {

inline ComponentRegistry BikeRegistry() {
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  RegisterPhysicsComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  race::RegisterRaceComponents(registry);
  RegisterBikeComponents(registry);
  // The shipped bike also carries its lamps, skid mark emitters and rider.
  presentation::RegisterPresentationComponents(registry);
  return registry;
}

inline nlohmann::json ReadContent(const std::string& relative) {
  std::ifstream in(std::filesystem::path(MOTO_CONTENT_DIR) / relative);
  return nlohmann::json::parse(in);
}

/// A scratch content folder holding the real bike templates and test grounds.
class BikeContent {
 public:
  BikeContent() {
    for (const char* t : {"Police Bike", "Wheel Smoke"})
      Template(t, ReadContent(std::string("templates/") + t + ".json"));
    for (const char* s : {"TestGroundFlat", "TestGroundSlope"})
      Scene(s, ReadContent(std::string("scenes/") + s + ".json"));
  }
  void Template(const std::string& name, const nlohmann::json& j) const { content_.Template(name, j.dump()); }
  void Scene(const std::string& name, const nlohmann::json& j) const { content_.Scene(name, j.dump()); }
  WorldSettings Settings() const { return content_.Settings(); }

 private:
  moto::test::TestContent content_;
};

/// One phone on a bike scene.
struct Phone {
  ComponentRegistry registry = BikeRegistry();
  std::unique_ptr<World> world;

  Phone(const WorldSettings& settings, const std::string& scene) {
    world = std::make_unique<World>(registry, settings);
    InstallPhysics(*world);
    world->LoadSceneNow(scene);
  }
  void Run(float seconds, float dt = 0.02f) {
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) world->Frame(dt);
  }
  GameObject& Object(const std::string& name) const { return *world->Find(name); }
  template <class T>
  T& Get(const std::string& name) const {
    return *Object(name).GetComponent<T>();
  }
};

/// Children called `name` that are live and active: a sound object is active while it plays.
inline int CountActiveChildren(const Transform& t, const std::string& name) {
  int n = 0;
  for (const Transform* c : t.children()) {
    const GameObject& o = c->gameObject();
    n += o.name == name && !o.destroyed() && o.activeSelf();
  }
  return n;
}

inline int CountChildren(const Transform& t, const std::string& name) {
  int n = 0;
  for (const Transform* c : t.children()) n += c->gameObject().name == name && !c->gameObject().destroyed();
  return n;
}

}  // namespace moto::bike::test
