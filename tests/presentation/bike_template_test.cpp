// The shipped bike template carries what presentation/README.md asks of every bike: in a race
// scene its lamps, skid mark emitters and rider must work.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <iterator>

#include "game/registry.h"
#include "platform/engine/animator.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/wheel_collider.h"
#include "presentation/police_lights.h"
#include "presentation/rider_ik.h"
#include "presentation/skidmarks.h"
#include "presentation/wheel_skidmarks.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

// Nothing is added to the bike here, so each lamp, emitter and rider looked up below has to come
// from the shipped files themselves.
TEST(BikeTemplateTest, TheShippedBikesLampsWheelsAndRiderWork) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  test::TestContent content;
  // The bike and its own templates (its smoke) as they ship.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MOTO_CONTENT_DIR) + "/templates")) {
    std::ifstream in(entry.path());
    // The stream buffer iterators take the characters as they are, without skipping white space,
    // so the copy has the same text as the shipped file.
    content.Write("templates/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  content.Scene("Race", R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
    {"name": "SkidmarksManager", "components": [{"type": "MeshFilter"},
      {"type": "MeshRenderer", "material": {"shader": "Transparent/Vertex Alpha"}}, {"type": "ZelvoSkidmarks"}]},
    {"name": "ZelvoPolice Bike", "template": "Police Bike", "position": [0, 0.6, 0]}]})");
  World world(registry, content.Settings());
  // Physics goes into the world before the scene brings in its ground and the bike's wheels.
  InstallPhysics(world);
  world.LoadSceneNow("Race");

  GameObject* bike = world.Find("ZelvoPolice Bike");
  ASSERT_NE(bike, nullptr);
  auto* lights = bike->GetComponent<ZelvoPoliceLights>();
  ASSERT_NE(lights, nullptr);
  const GameObject* flasher = world.Find("Flasher1");
  ASSERT_NE(flasher, nullptr);
  // This has to stand before the loop, since the running siren switches the same light on.
  EXPECT_FALSE(flasher->GetComponentInChildren<Light>()->enabled()) << "lamps written as off start dark";

  // The 80 frames make 2 s. Each of three flashers gets 0.4 s, so after the first second their
  // turns begin at about 1.025, 1.425 and 1.825 s and all fall within the run. A flash lasts only
  // 0.05 s, hence the look after every frame.
  bool flashed = false;
  for (int i = 0; i < 80; ++i) {
    world.Frame(0.025f);
    flashed = flashed || flasher->GetComponentInChildren<Light>()->enabled();
  }
  EXPECT_TRUE(lights->motorScript);
  // The counts are exact, so adding or removing a flasher or a right signal in the template means
  // changing them here too.
  EXPECT_EQ(lights->lightSources.size(), 3u);
  EXPECT_EQ(lights->rightSignalsLightSources.size(), 2u);
  EXPECT_TRUE(lights->headLightLightSource);
  EXPECT_TRUE(flashed) << "the siren is on: the main flashers flash after their first second";

  std::vector<ZelvoWheelSkidmarks*> emitters;
  bike->GetComponentsInChildren(emitters);
  // Stops the test when emitters are missing; the loop below would pass with nothing to check if
  // the list were empty.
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
  // Compared exactly and with no frame in between: the hand's goal must be the grip's final place
  // in the last frame, not where it was before the bike moved.
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::RightHand), world.Find("GripR")->transform().position());
  EXPECT_EQ(animator->lookAtWeight(), 1.0f);
}

// The body carries the paint the networked copies override, and the visible wheels are as large as
// the wheels the physics rolls, so the tyres neither float nor sink.
TEST(BikeTemplateTest, TheBodyIsPaintedAndTheTyresMatchTheWheelColliders) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  WorldSettings settings;
  // Reads the content directory directly instead of a copy, so the scene and the bike in it are
  // the shipped ones. No frame is run, and the poses checked are those that were loaded.
  settings.contentDir = MOTO_CONTENT_DIR;
  World world(registry, settings);
  InstallPhysics(world);
  world.LoadSceneNow("TestGroundFlat");
  GameObject* bike = world.Find("ZelvoPolice Bike");
  ASSERT_NE(bike, nullptr);

  GameObject* body = world.Find("motorbike_police");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->GetComponent<MeshFilter>(), nullptr);
  // The mesh is followed on the next line, so a missing one has to end the test here.
  ASSERT_TRUE(body->GetComponent<MeshFilter>()->mesh);
  EXPECT_FALSE(body->GetComponent<MeshFilter>()->mesh->triangles().empty());
  ASSERT_NE(body->GetComponent<MeshRenderer>(), nullptr);
  EXPECT_EQ(body->transform().localScale, Vector3::one()) << "a scaled body would stretch what leans with it";

  for (const char* wheel : {"FrontWheel", "RearWheel"}) {
    SCOPED_TRACE(wheel);
    // The collider is found by adding a suffix to the visible wheel's name: "FrontWheel" leads to
    // "FrontWheelCollider". Both names have to change together.
    const GameObject* collider = world.Find(std::string(wheel) + "Collider");
    ASSERT_NE(collider, nullptr);
    const float radius = collider->GetComponent<WheelCollider>()->radius;
    // Searched from the wheel and not from the world, because both wheels have a child of this
    // name and a search of the world could not tell them apart.
    const Transform* tyre = world.Find(wheel)->transform().Find("Tyre");
    ASSERT_NE(tyre, nullptr);
    ASSERT_NE(tyre->gameObject().GetComponent<MeshFilter>(), nullptr);
    const Transform& t = *tyre;
    // Takes the mesh to be one unit across, so the scale equals the diameter: a radius of 0.3 asks
    // for 0.6. The y scale is the tyre's width and is left open.
    EXPECT_NEAR(t.localScale.x, 2 * radius, 1e-4f);
    EXPECT_NEAR(t.localScale.z, 2 * radius, 1e-4f);
    // The cylinder's own axis (y) turned onto the axle, the bike's x axis.
    const Vector3 axis = t.localRotation * Vector3::up();
    // Either direction along the axle will do. A quarter turn about z takes (0, 1, 0) to (-1, 0,
    // 0), which the absolute value accepts.
    EXPECT_NEAR(std::abs(axis.x), 1, 1e-4f);
  }
}

}  // namespace
}  // namespace moto::presentation
