#pragma once

// A race screen without a course: the clock, the countdown and standings texts, the input block
// and the level set-up, so the race rules can be run frame by frame.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bike/register.h"
#include "frontend/register.h"
#include "frontend/touch_steering.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "race/level_record.h"
#include "race/race_clock.h"
#include "race/register.h"
#include "support/test_content.h"

namespace moto::race::test {

/// A bike root as the race triggers see it: the controller on the root, a "Player" collider two
/// levels below. Without wheels the controller sits its physics steps out, so a test sets its
/// progress by hand.
inline std::string SimpleBike(const std::string& name, bool ai) {
  return R"json(, {"name": ")json" + name + R"json(", "components": [{"type": "ZelvoTorvane", "ai": )json" +
         (ai ? "true" : "false") + R"json(}, {"type": "Rigidbody", "useGravity": false}, {"type": "AudioSource"}],
     "children": [{"name": "Colliders", "children": [{"name": "Body", "tag": "Player"}, {"name": "Rider", "tag": "Player"}]}]})json";
}

/// The finish line, one Lost zone, a respawn volume, the result text and the win panel.
inline std::string RaceTriggers() {
  return R"json(,
    {"name": "Result", "components": [{"type": "Text"}]},
    {"name": "Win Panel", "active": false},
    {"name": "Plane (1)"},
    {"name": "Lost Zone", "components": [{"type": "s1", "t": "Result", "s": "Text (1)"}]},
    {"name": "Finish", "components": [{"type": "w", "g": "Result", "k": "Image", "t": "Text (1)", "s": "Lost Zone", "n": "Win Panel"}]},
    {"name": "Respawn", "components": [{"type": "wjsl"}]})json";
}

/// The race screen's objects; `extra` adds objects (JSON entries, comma first) to the scene.
inline std::string RaceScreen(int level, bool computer, const std::string& extra = "") {
  return R"json({"objects": [
    {"name": "Text (1)", "components": [{"type": "Text"}, {"type": "sj", "visitBackTime": "Text (1)"}]},
    {"name": "Text (2)", "components": [{"type": "Text"}]},
    {"name": "Text (3)", "components": [{"type": "Text"}, {"type": "pm"}]},
    {"name": "Text (4)", "components": [{"type": "Text"}]},
    {"name": "Image", "components": [{"type": "kz1", "dj": true}]},
    {"name": "Notice", "active": false},
    {"name": "Countdown", "components": [{"type": "sjtb1"}]},
    {"name": "Plane", "components": [{"type": "gk", "g": )json" +
         std::to_string(level) + R"json(, "n": "Notice", "c": )json" + (computer ? "true" : "false") + R"json(}]})json" + extra +
         "\n]}";
}

class RaceScreenTest : public ::testing::Test {
 protected:
  RaceScreenTest() {
    RegisterEngineComponents(registry);
    frontend::RegisterFrontendComponents(registry);
    RegisterRaceComponents(registry);
    RegisterPhysicsComponents(registry);
    bike::RegisterBikeComponents(registry);
  }
  /// Loads the scene with the stored "ai" already written, as the previous scene left it.
  void Load(const std::string& sceneJson, int storedAi = 0) {
    content.Scene("Race", sceneJson);
    world = std::make_unique<World>(registry, content.Settings());
    InstallPhysics(*world);
    world->prefs().SetInt("ai", storedAi);
    world->LoadSceneNow("Race");
    clock = world->Find("Text (1)")->GetComponent<sj>();
    input = world->Find("Image")->GetComponent<frontend::kz1>();
    level = world->Find("Plane")->GetComponent<gk>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Frame(kFrame);
  }
  /// Runs whole frames until `seconds` of game time have passed since the scene started.
  void RunUntil(double seconds) {
    while (world->time().time() + kFrame / 2 < seconds) world->Frame(kFrame);
  }
  std::string TextOf(const char* name) const { return world->Find(name)->GetComponent<Text>()->text; }

  static constexpr float kFrame = 0.02f;
  ComponentRegistry registry;
  moto::test::TestContent content;
  std::unique_ptr<World> world;
  sj* clock = nullptr;
  frontend::kz1* input = nullptr;
  gk* level = nullptr;
};

}  // namespace moto::race::test
