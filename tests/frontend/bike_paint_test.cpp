// The bike's paint: the stored index picks one of five materials for the first slot of the `ys`
// renderer and the third slot of the `ys1` renderer; the paint button steps and stores it.

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

#include "frontend/bike_paint.h"
#include "frontend/register.h"
#include "platform/engine/material.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

// The position in this array is the stored index. Entry 0 is white, the colour the tests also
// expect of an unpainted default material, so a check against paint 0 alone cannot tell painted
// from untouched.
const std::array<Color, 5> kPaint = {Color{1, 1, 1, 1}, Color{0, 0, 1, 1}, Color{1, 0, 0, 1}, Color{1, 1, 0, 1},
                                     Color{0, 0, 0, 1}};

// The index must lie in 0 to 4, because the cast and operator[] check nothing. The default shader
// is named so that a test can tell that the whole material was taken over and not just its colour.
MaterialRef Paint(int i, const char* shader = "Specular") {
  auto m = std::make_shared<Material>(Shader::Find(shader));
  m->name = "paint " + std::to_string(i);
  m->SetColor("_Color", kPaint[static_cast<std::size_t>(i)]);
  return m;
}

class BikePaint : public ::testing::Test {
 protected:
  BikePaint() { RegisterEngineComponents(registry); }

  /// A body renderer with `ys` and a rider renderer with three slots and `ys1`, stored "y" first.
  void Build(int stored) {
    world.prefs().SetInt("y", stored);
    GameObject& body = world.CreateObject("Body");
    bodyRenderer = &body.AddComponent<MeshRenderer>();
    bodyRenderer->sharedMaterial = std::make_shared<Material>();
    paint = &body.AddComponent<ys>();
    // All five materials and the follower's link are set before the frame at the end of Build, so
    // the components never run half filled in.
    paint->m = Paint(0), paint->m1 = Paint(1), paint->m2 = Paint(2), paint->m3 = Paint(3), paint->m4 = Paint(4);
    GameObject& rider = world.CreateObject("Rider");
    riderRenderer = &rider.AddComponent<MeshRenderer>();
    riderRenderer->sharedMaterial = std::make_shared<Material>();
    // sharedMaterial is slot 0 and these two are slots 1 and 2, which makes material(2) the last
    // slot of the rider.
    riderRenderer->moreSharedMaterials = {std::make_shared<Material>(), std::make_shared<Material>()};
    follower = &rider.AddComponent<ys1>();
    follower->ys = paint;
    follower->m = Paint(0, "Diffuse"), follower->m1 = Paint(1, "Diffuse"), follower->m2 = Paint(2, "Diffuse");
    follower->m3 = Paint(3, "Diffuse"), follower->m4 = Paint(4, "Diffuse");
    world.Frame(0.02f);
  }
  Color Body() { return bodyRenderer->material().color(); }
  // material(2) is null when the renderer has fewer than three slots, so call this with all three
  // in place.
  Color RiderSlot() { return riderRenderer->material(2)->color(); }

  ComponentRegistry registry;
  test::TestContent content;
  // The world is built from the registry and the content, so both must be declared above it:
  // members are constructed in this order and destroyed in reverse.
  World world{registry, content.Settings()};
  // These four point at components of the objects from the latest Build, which sets them again.
  // They must not be used between destroying those objects and the next Build.
  MeshRenderer* bodyRenderer = nullptr;
  MeshRenderer* riderRenderer = nullptr;
  ys* paint = nullptr;
  ys1* follower = nullptr;
};

TEST_F(BikePaint, EachStoredIndexPaintsBothRenderersAndOtherValuesPaintNothing) {
  for (int stored : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(stored);
    Build(stored);
    EXPECT_EQ(paint->a, stored);
    EXPECT_EQ(Body(), kPaint[static_cast<std::size_t>(stored)]);
    EXPECT_EQ(bodyRenderer->material().shader()->name(), "Specular") << "every property, the shader too";
    EXPECT_EQ(RiderSlot(), kPaint[static_cast<std::size_t>(stored)]);
    EXPECT_EQ(riderRenderer->material(0)->color(), (Color{1, 1, 1, 1})) << "only the third slot is painted";
    // Clears the pair before the next pass, so that the lookups by name meet a single Body and a
    // single Rider.
    for (GameObject* o : {world.Find("Body"), world.Find("Rider")}) world.Destroy(o);
    world.Frame(0.02f);
  }
}

TEST_F(BikePaint, AnIndexOutOfRangeLeavesTheMaterialsAsTheyWere) {
  for (int stored : {5, -1, 42}) {
    // On the first pass nothing has been built yet, so Find returns null and the check below skips
    // it.
    for (GameObject* o : {world.Find("Body"), world.Find("Rider")})
      if (o) world.Destroy(o);
    world.Frame(0.02f);
    Build(stored);
    // Grey matches none of the five paints, so a repaint in the following frame would show. The
    // rider is compared with plain white instead, the colour of its untouched material.
    bodyRenderer->material().SetColor("_Color", {0.5f, 0.5f, 0.5f, 1});
    world.Frame(0.02f);
    EXPECT_EQ(Body(), (Color{0.5f, 0.5f, 0.5f, 1})) << stored;
    EXPECT_EQ(RiderSlot(), (Color{1, 1, 1, 1})) << stored;
  }
}

TEST_F(BikePaint, FivePressesFromTheFirstLaunchCycleThroughEveryPaintStoringEach) {
  Build(0);  // a first launch reads 0
  EXPECT_EQ(Body(), kPaint[0]);
  EXPECT_EQ(RiderSlot(), kPaint[0]);
  // Starting at 0, the presses give 1, 2, 3 and 4, and the fifth wraps from 4 back to 0.
  for (int expected : {1, 2, 3, 4, 0}) {
    paint->y();
    EXPECT_EQ(paint->a, expected);
    EXPECT_EQ(world.prefs().GetInt("y"), expected);
    EXPECT_EQ(Body(), kPaint[static_cast<std::size_t>(expected)]) << "at once on the ys renderer";
    world.Frame(0.02f);
    EXPECT_EQ(RiderSlot(), kPaint[static_cast<std::size_t>(expected)]) << "by the next frame on the ys1 renderer";
  }
}

TEST_F(BikePaint, ARendererWithFewerThanThreeSlotsIsNotPaintedByTheFollower) {
  Build(2);
  // Leaves slots 0 and 1. Slot 1 must still be white afterwards: paint 2 is red, so a follower
  // that fell back to the last slot would be caught.
  riderRenderer->moreSharedMaterials.resize(1);
  world.Frame(0.02f);
  EXPECT_EQ(riderRenderer->material(2), nullptr);
  EXPECT_EQ(riderRenderer->material(1)->color(), (Color{1, 1, 1, 1}));
}

TEST_F(BikePaint, APressAfterAStoredIndexOutOfRangeStartsTheCycleAtTheFirstPaint) {
  // The largest int is here because adding one to it overflows, so a press has to handle the range
  // before it counts up. For 5 the result must be 0, not 6.
  for (int stored : {5, -1, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(stored);
    for (GameObject* o : {world.Find("Body"), world.Find("Rider")})
      if (o) world.Destroy(o);
    world.Frame(0.02f);
    Build(stored);
    paint->y();
    EXPECT_EQ(paint->a, 0);
    EXPECT_EQ(world.prefs().GetInt("y"), 0);
    EXPECT_EQ(Body(), kPaint[0]);
  }
}

}  // namespace
}  // namespace moto::frontend
