// A race on a real level with the real bikes: where a bike slides, its tyres leave marks in the
// scene's one skid mark mesh, lying on the road.

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/moto/race_autopilot.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/mesh.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "presentation/skidmarks.h"
#include "support/shipped_phone.h"

namespace moto::presentation {
namespace {

TEST(SkidMarksInARace, ABikeThatSlidesLeavesMarksOnTheRoad) {
  moto::test::ShippedPhone shipped;
  auto& phone = shipped.world;
  apps::StickAutopilot rider("ZelvoPolice Bike (1)");
  phone->SetInputSource(&rider);
  phone->LoadSceneNow("DemoScene 1");
  auto* manager = phone->FindObjectOfType<ZelvoSkidmarks>();
  ASSERT_NE(manager, nullptr) << "every race scene has a skid mark manager";
  const Mesh* mesh = manager->gameObject().GetComponent<MeshFilter>()->mesh.get();
  ASSERT_NE(mesh, nullptr);

  for (int frame = 0; frame < 50 * 200 && mesh->triangles().empty(); ++frame) phone->Frame(0.02f);
  phone->SetInputSource(nullptr);
  ASSERT_FALSE(mesh->triangles().empty()) << "no bike slid in 200 s of racing";

  // Every mark lies just above the surface under it.
  PhysicsWorld& physics = PhysicsWorld::Of(*phone);
  for (const Vector3& v : mesh->vertices()) {
    const auto hit = physics.Raycast(v + Vector3::up() * 2, Vector3::down(), 5, Layers::AllBut(Layers::kBike));
    ASSERT_TRUE(hit.has_value()) << "a mark over nothing";
    EXPECT_NEAR(hit->distance, 2 - manager->groundOffset, 0.15f);
  }
}

}  // namespace
}  // namespace moto::presentation
