// The placements that presentation/README.md gives the content owners, applied to the real bike
// template: the copy must load, and in a race scene its lamps, emitters and rider must work.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "game/registry.h"
#include "platform/engine/animator.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "presentation/police_lights.h"
#include "presentation/rider_ik.h"
#include "presentation/skidmarks.h"
#include "presentation/wheel_skidmarks.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

using nlohmann::json;

// Builds a lamp from a cube lens and, one level down, a point light. A light that starts on gets
// intensity 0, so it is enabled yet gives no light until something raises the intensity; the brake
// light is built this way, because it fades by intensity.
json Lamp(const std::string& name, Vector3 at, bool on = false) {
  json lamp = json::parse(R"({"scale": [0.08, 0.05, 0.03], "components": [
      {"type": "MeshFilter", "mesh": "Cube"},
      {"type": "MeshRenderer", "material": {"shader": "Bumped Specular"}}],
    "children": [{"name": "Light", "components": [{"type": "Light", "lightType": "Point", "range": 4, "on": false}]}]})");
  lamp["name"] = name;
  lamp["position"] = {at.x, at.y, at.z};
  lamp["children"][0]["components"][0]["on"] = on;
  if (on) lamp["children"][0]["components"][0]["intensity"] = 0;
  return lamp;
}

// Looks through the direct children only and returns a reference into the given document, so what
// the caller pushes lands in the tree itself. A missing name throws, which fails the test at the
// placement that no longer fits the template.
json& Child(json& object, const std::string& name) {
  for (json& c : object["children"])
    if (c["name"] == name) return c;
  throw std::runtime_error("template has no child " + name);
}

/// The real template with the README's placements added.
json DressedBike() {
  // A file that cannot be opened leaves nothing to read, and the parse then throws instead of
  // giving an empty bike.
  std::ifstream in(std::string(MOTO_CONTENT_DIR) + "/templates/ZelvoPolice Bike.json");
  json bike = json::parse(in);
  for (const char* wheel : {"FrontWheelCollider", "RearWheelCollider"})
    Child(Child(bike, "Wheels"), wheel)["components"].push_back({{"type", "ZelvoWheelSkidmarks"}, {"vehicle", ""}});

  json& body = Child(bike, "motorbike_police");
  json& handlebar = Child(body, "Handlebar");
  // The handlebar is filled before anything is added to the body. It lives inside the body's
  // children array, and a push to that array may move its elements and leave this reference
  // dangling.
  handlebar["children"].push_back({{"name", "GripR"}, {"position", {0.3, 0, 0}}});
  handlebar["children"].push_back({{"name", "GripL"}, {"position", {-0.3, 0, 0}}});
  body["children"].push_back({{"name", "PegR"}, {"position", {0.2, 0.35, -0.1}}});
  body["children"].push_back({{"name", "PegL"}, {"position", {-0.2, 0.35, -0.1}}});
  body["children"].push_back({{"name", "LookAt"}, {"position", {0, 1.4, 8}}});
  // The paths start at the bike's child and name each object down to the point, so renaming an
  // object on the way breaks them. The Animator needs its IK pass on, or the goal weights stay 0.
  body["children"].push_back(json::parse(R"({"name": "RiderRig", "components": [{"type": "Animator", "ikPass": true},
      {"type": "ik", "s": "motorbike_police/Handlebar/GripR", "s1": "motorbike_police/Handlebar/GripL",
       "j": "motorbike_police/PegR", "j1": "motorbike_police/PegL", "t": "motorbike_police/LookAt"}]})"));
  // The group is copied into the body when it is pushed, so it has to hold all its lamps by then.
  json lamps = {{"name", "Lamps"}, {"children", json::array()}};
  lamps["children"].push_back(Lamp("HeadLight", {0, 1.0f, 0.9f}));
  lamps["children"].push_back(Lamp("BrakeLight", {0, 0.8f, -0.9f}, true));
  lamps["children"].push_back(Lamp("Flasher1", {0.12f, 1.25f, -0.6f}));
  lamps["children"].push_back(Lamp("Flasher2", {-0.12f, 1.25f, -0.6f}));
  lamps["children"].push_back(Lamp("SignalR1", {0.2f, 0.9f, 0.8f}));
  lamps["children"].push_back(Lamp("SignalL1", {-0.2f, 0.9f, 0.8f}));
  lamps["children"].push_back(Lamp("Misc1", {0, 1.3f, 0}));
  body["children"].push_back(lamps);

  // The siren starts on, so the flashers run without a key press. The two entries in "lights" are
  // the two light sources the test counts.
  bike["components"].push_back(json::parse(R"({"type": "ZelvoPoliceLights", "dummyIllumin": null,
      "headLight": "motorbike_police/Lamps/HeadLight", "brakeLight": "motorbike_police/Lamps/BrakeLight",
      "lights": ["motorbike_police/Lamps/Flasher1", "motorbike_police/Lamps/Flasher2"],
      "rightSignals": ["motorbike_police/Lamps/SignalR1"], "leftSignals": ["motorbike_police/Lamps/SignalL1"],
      "miscLights": ["motorbike_police/Lamps/Misc1"], "headLightsOn": false, "sirenOn": true})"));
  return bike;
}

TEST(BikeTemplateRecipeTest, TheDressedBikeLoadsAndItsLampsWheelsAndRiderWork) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  test::TestContent content;
  // The bike's own templates (its smoke) come along as they are.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MOTO_CONTENT_DIR) + "/templates")) {
    std::ifstream in(entry.path());
    content.Write("templates/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Has to follow the loop, which copies every file of the directory, the undressed bike included.
  content.Template("ZelvoPolice Bike", DressedBike().dump());
  // The ground box is 1 high and centred at -0.5, so its top lies at 0, below the bike placed at
  // 0.6. The manager object gives the wheel emitters the skid marks they look for; the log is
  // checked for that further down.
  content.Scene("Race", R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
    {"name": "SkidmarksManager", "components": [{"type": "MeshFilter"},
      {"type": "MeshRenderer", "material": {"shader": "Transparent/Vertex Alpha"}}, {"type": "ZelvoSkidmarks"}]},
    {"name": "ZelvoPolice Bike", "template": "ZelvoPolice Bike", "position": [0, 0.6, 0]}]})");
  World world(registry, content.Settings());
  InstallPhysics(world);
  world.LoadSceneNow("Race");

  GameObject* bike = world.Find("ZelvoPolice Bike");
  ASSERT_NE(bike, nullptr);
  auto* lights = bike->GetComponent<ZelvoPoliceLights>();
  ASSERT_NE(lights, nullptr);
  const GameObject* flasher = world.Find("Flasher1");
  ASSERT_NE(flasher, nullptr);
  // Read before the first frame, while nothing but the template can have set the light.
  EXPECT_FALSE(flasher->GetComponentInChildren<Light>()->enabled()) << "lamps written as off start dark";

  // The 80 frames make 2 s. With two flashers a pass runs from about 1.025 s to 1.825 s and a dark
  // second follows, so a look after the loop alone would find the lamp dark; the flag keeps what
  // was seen on the way.
  bool flashed = false;
  for (int i = 0; i < 80; ++i) {
    world.Frame(0.025f);
    flashed = flashed || flasher->GetComponentInChildren<Light>()->enabled();
  }
  EXPECT_TRUE(lights->motorScript);
  EXPECT_EQ(lights->lightSources.size(), 2u);
  EXPECT_TRUE(flashed) << "the siren is on: the main flashers flash after their first second";

  std::vector<ZelvoWheelSkidmarks*> emitters;
  bike->GetComponentsInChildren(emitters);
  ASSERT_EQ(emitters.size(), 2u);
  for (auto* e : emitters) {
    EXPECT_TRUE(e->skidmarks);
    EXPECT_TRUE(e->wheel_col);
    EXPECT_TRUE(e->vehicleRigid);
  }
  EXPECT_FALSE(world.log().Contains("No skidmarks object found"));

  GameObject* rider = world.Find("RiderRig");
  ASSERT_NE(rider, nullptr);
  const auto* animator = rider->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  // The match is exact, so the goal must have been taken from the grip where it stood at the end
  // of the last frame, after the bike had moved.
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::RightHand), world.Find("GripR")->transform().position());
  EXPECT_EQ(animator->lookAtWeight(), 1.0f);
}

}  // namespace
}  // namespace moto::presentation
