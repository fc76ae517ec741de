/*
 * Loads physics components from scene JSON, or builds them by hand, and checks the fields they end
 * up with, the values that are refused and the geometry mesh colliders use. TestContent keeps a
 * scene under a name, its settings go into the World, and LoadSceneNow reads the scene back by
 * that name. Tests that query contacts or cast rays install physics and run a 0.02 s frame first.
 * The test of bad values does neither, so its errors must come from loading alone.
 */
#include "physics_fixture.h"
#include "platform/engine/content_error.h"
#include "support/test_content.h"

#include <gmock/gmock.h>

namespace moto::test {
namespace {

TEST(PhysicsSceneTest, ScenesSetBodiesCollidersAndWheels) {
  TestContent content;
  // The rear wheel's object sits at y = 0.8 - 0.35 = 0.45. Suspension travel and radius reach 0.6
  // below that, to y = -0.15, so the ground at y = 0 is within reach. Both ground triangles are
  // wound so that their first edge crossed with the second points against +y.
  content.Scene("Track", R"({"objects": [
    {"name": "Ground", "components": [{"type": "MeshCollider",
       "vertices": [[-50,0,-50],[50,0,-50],[50,0,50],[-50,0,50]], "triangles": [0,2,1, 0,3,2]}]},
    {"name": "Bike", "layer": "Bike", "position": [0, 0.8, 0],
     "components": [{"type": "Rigidbody", "mass": 200, "maxAngularVelocity": 2, "canSleep": false,
                     "constraints": ["FreezeRotationZ", "FreezePositionX"], "centerOfMass": [0, -0.3, 0.1]},
                    {"type": "BoxCollider", "size": [0.4, 0.4, 1.8], "isTrigger": false}],
     "children": [{"name": "Rear", "position": [0, -0.35, -0.7],
                   "components": [{"type": "WheelCollider", "radius": 0.3, "suspensionDistance": 0.3,
                                   "suspensionSpring": {"spring": 40000, "targetPosition": 0.4},
                                   "forwardFriction": {"extremumValue": 1.4, "stiffness": 1.1}}]}]}]})");
  World world(PhysicsRegistry(), content.Settings());
  InstallPhysics(world);
  world.LoadSceneNow("Track");
  auto* rb = world.Find("Bike")->GetComponent<Rigidbody>();
  EXPECT_EQ(rb->mass, 200.0f);
  // The list of names in the scene becomes one value with the flags combined by OR.
  EXPECT_EQ(rb->constraints, RigidbodyConstraints::FreezeRotationZ | RigidbodyConstraints::FreezePositionX);
  EXPECT_EQ(rb->centerOfMass, Vector3(0, -0.3f, 0.1f));
  auto* wheel = world.Find("Rear")->GetComponent<WheelCollider>();
  // The scene gives 40000 and 0.4; the 4500 between them is the default.
  EXPECT_EQ(wheel->suspensionSpring, (JointSpring{40000, 4500, 0.4f})) << "absent keys keep their defaults";
  // Likewise 1.4 and 1.1 come from the scene, while 0.4, 0.8 and 0.5 are defaults.
  EXPECT_EQ(wheel->forwardFriction, (WheelFrictionCurve{0.4f, 1.4f, 0.8f, 0.5f, 1.1f}));
  world.Frame(0.02f);
  WheelHit hit;
  EXPECT_TRUE(wheel->GetGroundHit(hit));
  EXPECT_EQ(hit.collider->gameObject().name, "Ground");
}

TEST(PhysicsSceneTest, BadValuesNameTheObjectAndField) {
  struct Case {
    const char* component;
    const char* expected;
    // Spliced into the JSON between the name and the components, so a non-empty value must end
    // with a comma.
    const char* object = "";  // keys of the object itself
  };
  // The expected texts are substrings of the message. The first radius case also pins the prefix
  // with the file and the object; the others match from a later point.
  const Case cases[] = {
      {R"({"type": "Rigidbody", "constraints": ["FreezeRoll"]})", "unknown constraint \"FreezeRoll\""},
      {R"({"type": "WheelCollider", "suspensionSpring": {"stiff": 3}})", "unknown key \"stiff\""},
      {R"({"type": "WheelCollider", "sidewaysFriction": 2})", "expected an object"},
      // Sizes that would leave a shape of a millimetre, or a wheel that never meets the ground.
      {R"({"type": "SphereCollider", "radius": -0.5})", "Bad.json: object \"Bike\": field \"radius\": -0.5 is not above 0"},
      {R"({"type": "SphereCollider", "radius": 0})", "field \"radius\": 0 is not above 0"},
      {R"({"type": "CapsuleCollider", "radius": 0})", "field \"radius\": 0 is not above 0"},
      {R"({"type": "CapsuleCollider", "height": -2})", "field \"height\": -2 is below 0"},
      {R"({"type": "CapsuleCollider", "direction": 3})", "field \"direction\": 3 is outside the field's range, 0 to 2"},
      {R"({"type": "BoxCollider", "size": [1, -0.2, 1]})", "field \"size\": a side of -0.2 is below 0"},
      {R"({"type": "WheelCollider", "radius": -0.3})", "field \"radius\": -0.3 is not above 0"},
      {R"({"type": "WheelCollider", "suspensionDistance": -0.1})", "field \"suspensionDistance\": -0.1 is below 0"},
      {R"({"type": "Rigidbody", "mass": 0})", "field \"mass\": 0 is not above 0"},
      {R"({"type": "BoxCollider"})", "object \"Bike\": field \"scale\": a scale of 0 flattens the BoxCollider",
       R"("scale": [1, 0, 1], )"},
      {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0,1,2]})",
       "field \"scale\": a scale of 0 flattens the MeshCollider", R"("scale": [0, 0, 0], )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    TestContent content;
    content.Scene("Bad", std::string(R"({"objects": [{"name": "Bike", )") + c.object + R"("components": [)" +
                             c.component + "]}]}");
    // A new world and new content for each case keep a refused scene from affecting the next one.
    World world(PhysicsRegistry(), content.Settings());
    try {
      world.LoadSceneNow("Bad");
      // A non-fatal failure, so the remaining cases still run. An exception of another type is not
      // caught here and would end the whole test.
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("Bike"));
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.expected));
    }
  }
}

TEST(PhysicsSceneTest, APlaneOrAMirrorIsNoBadSize) {
  // A box with a side of 0 is a thin trigger across the road; a negative scale mirrors a shape,
  // which takes its sizes' magnitudes.
  TestContent content;
  // Together with the bad cases this marks the limits: a side of 0 loads but -0.2 does not, and a
  // scale of -1 loads but 0 does not.
  content.Scene("Fine", R"({"objects": [
    {"name": "Gate", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 4, 0]}]},
    {"name": "Mirrored", "scale": [-1, 1, 1], "components": [{"type": "SphereCollider", "radius": 0.5}]}]})");
  World world(PhysicsRegistry(), content.Settings());
  InstallPhysics(world);
  EXPECT_NO_THROW(world.LoadSceneNow("Fine"));
}

// The mesh is filled in by code, so no scene loading can refuse it; the bad index has to be
// noticed while the frame runs, and it goes to the log instead of being thrown.
TEST(PhysicsSceneTest, AMalformedMeshIsReportedAndLeftOut) {
  World world(PhysicsRegistry(), WorldSettings{});
  PhysicsWorld& physics = InstallPhysics(world);
  GameObject& o = world.CreateObject("Ramp");
  auto& mesh = o.AddComponent<MeshCollider>();
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  mesh.triangles = {0, 1, 7};
  world.Frame(0.02f);
  EXPECT_TRUE(world.log().Contains("Ramp: MeshCollider: field \"triangles\": index 7 is outside the 3 vertices"));
  // The ray would pass through the triangle spanned by the three vertices, since 0.2 + 0.2 is
  // below 1, so a miss shows that no part of the mesh was added.
  EXPECT_FALSE(physics.Raycast({0.2f, 1, 0.2f}, Vector3::down()));
}

}  // namespace
}  // namespace moto::test

namespace moto::test {
namespace {

TEST(PhysicsSceneTest, AMeshColliderWithoutGeometryTakesItsObjectsDrawnMesh) {
  TestContent content;
  // The MeshFilter lists its vertices as one flat run of numbers, three to a vertex, unlike the
  // nested triples a MeshCollider takes.
  content.Scene("Road", R"({"objects": [
    {"name": "Road", "components": [
       {"type": "MeshFilter", "mesh": {"vertices": [-50, 0, -50, 50, 0, -50, 50, 0, 50, -50, 0, 50],
                                       "triangles": [0, 2, 1, 0, 3, 2]}},
       {"type": "MeshCollider"}]}]})");
  World world(PhysicsRegistry(), content.Settings());
  InstallPhysics(world);
  world.LoadSceneNow("Road");
  world.Frame(0.02f);
  const auto hit = PhysicsWorld::Of(world).Raycast({10, 5, 10}, Vector3::down(), 20);
  // Must stop the test on a miss, because the lines below dereference the hit.
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject().name, "Road");
  EXPECT_NEAR(hit->distance, 5, 1e-4f);
}

}  // namespace
}  // namespace moto::test
