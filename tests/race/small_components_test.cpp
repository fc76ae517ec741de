/*
 * Checks pickups, a panel keeper, a placed widget and the drawn course surface, each on a few bare
 * objects. The first group shares a race scene with extra objects and calls Entered or the button
 * methods directly, running frames where the effect appears later. The surface test builds a
 * separate world with one triangle.
 */
#include <gtest/gtest.h>

#include "platform/engine/mesh.h"
#include "race/pickups.h"
#include "race/scene_panels.h"
#include "race_scene_fixture.h"

namespace moto::race::test {
namespace {

// Starts with a comma because RaceScreen appends it to a list that already has entries. "Ball" has
// no tag while "Rider" is tagged "Player", the difference the pickup tests turn on.
constexpr const char* kPickups = R"(,
  {"name": "Count", "components": [{"type": "Text"}, {"type": "jb1", "t": "Count"}]},
  {"name": "Coin", "components": [{"type": "jb", "a": "Count"}]},
  {"name": "Rider", "tag": "Player"},
  {"name": "Ball"},
  {"name": "Panel"},
  {"name": "Keeper", "components": [{"type": "p", "g": "Panel"}]},
  {"name": "Placed", "components": [{"type": "t"}]})";

class SmallComponents : public RaceScreenTest {
 protected:
  // Runs one frame before each test, so first-frame work, such as moving the placed widget, is
  // already done.
  void SetUp() override {
    Load(RaceScreen(1, false, kPickups));
    Frames(1);
    coin = world->Find("Coin")->GetComponent<jb>();
    counter = world->Find("Count")->GetComponent<jb1>();
  }
  jb* coin = nullptr;
  jb1* counter = nullptr;
};

TEST_F(SmallComponents, PickupCountsOnceForTwoCollidersInOneStepAndGoes) {
  coin->Entered(*world->Find("Ball"));
  // Called again before any frame: the coin still exists here, so it has to remember that it was
  // counted.
  coin->Entered(*world->Find("Ball"));
  EXPECT_EQ(counter->a, 1);
  Frames(1);
  // Looked up by name, since the coin pointer dangles once the object is gone.
  EXPECT_EQ(world->Find("Coin"), nullptr);
  EXPECT_EQ(TextOf("Count"), "1");
}

TEST_F(SmallComponents, BikeCollidersRideThroughPickups) {
  coin->Entered(*world->Find("Rider"));
  Frames(1);
  EXPECT_EQ(counter->a, 0);
  EXPECT_NE(world->Find("Coin"), nullptr);
  EXPECT_EQ(TextOf("Count"), "0");
}

TEST_F(SmallComponents, PanelComesBackUntilItsButtonHidesIt) {
  GameObject* panel = world->Find("Panel");
  auto* keeper = world->Find("Keeper")->GetComponent<p>();
  // Hidden from outside, not through the keeper, which therefore brings it back on the next frame.
  panel->SetActive(false);
  Frames(1);
  EXPECT_TRUE(panel->activeSelf());
  keeper->s1();
  // Two frames, to show that the panel stays hidden and is not just late in returning.
  Frames(2);
  EXPECT_FALSE(panel->activeSelf());
  keeper->s();
  Frames(1);
  EXPECT_TRUE(panel->activeSelf());
}

TEST_F(SmallComponents, PlacedWidgetMovesToItsPositionOnce) {
  EXPECT_EQ(world->Find("Placed")->transform().position(), (Vector3{90.0f, -6.253237f, 0.0f}));
}

TEST(CourseSurface, ViewerDrawsTheCollidersOwnTrianglesFacingUp) {
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  RegisterPhysicsComponents(registry);
  RegisterRaceComponents(registry);
  moto::test::TestContent content;
  // Wound so its face points down: the drawn surface still faces the sky.
  content.Scene("Patch", R"json({"objects": [{"name": "Road", "components": [
      {"type": "MeshCollider", "vertices": [[0, 0, 0], [10, 0, 0], [0, 0, 10]], "triangles": [0, 1, 2]},
      {"type": "MeshFilter"}, {"type": "CourseSurface"}]}]})json");
  World world(registry, content.Settings());
  world.LoadSceneNow("Patch");
  const auto* filter = world.Find("Road")->GetComponent<MeshFilter>();
  ASSERT_NE(filter->mesh, nullptr);
  EXPECT_EQ(filter->mesh->vertexCount(), 3);
  // The indices keep the collider's order, so the upward normal does not come from swapping
  // corners.
  EXPECT_EQ(filter->mesh->triangles(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(filter->mesh->normals()[0], Vector3::up());
}

}  // namespace
}  // namespace moto::race::test
