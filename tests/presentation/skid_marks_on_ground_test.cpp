#include <gtest/gtest.h>

#include "bike/zelvo_torvane.h"
#include "platform/physics/physics_fixture.h"
#include "presentation/skidmarks.h"
#include "presentation/wheel_skidmarks.h"

namespace moto::presentation {
namespace {

// A two-wheeled body braked to a lock on flat ground: both tyres slide, each draws one strip on
// the road, and the strips end when the body has almost stopped.
class SkidMarksOnGroundTest : public test::PhysicsFixture {};

TEST_F(SkidMarksOnGroundTest, ALockedSlideDrawsOneStripPerWheelOnTheRoad) {
  Ground();
  auto& manager = world.CreateObject("SkidmarksManager").AddComponent<ZelvoSkidmarks>();
  GameObject& body = WheeledBody("bike", {0, 0.8f, 0}, TwoWheels(), 200);
  auto& controller = body.AddComponent<bike::ZelvoTorvane>();
  std::vector<ZelvoWheelSkidmarks*> emitters;
  for (WheelCollider* w : Wheels(body)) {
    auto& e = w->gameObject().AddComponent<ZelvoWheelSkidmarks>();
    e.vehicle = &controller;
    emitters.push_back(&e);
  }
  Seconds(1);  // settle on the suspension
  ASSERT_EQ(manager.numMarks, 0) << "resting wheels do not slip";

  body.GetComponent<Rigidbody>()->SetVelocity({0, 0, 12});
  Step(1);
  for (WheelCollider* w : Wheels(body)) w->brakeTorque = 100000;
  Step(10);
  for (ZelvoWheelSkidmarks* e : emitters) EXPECT_NE(e->lastSkidmark, -1) << "a locked wheel slides";
  const int sliding = manager.numMarks;
  EXPECT_GE(sliding, 2 * 9);

  Seconds(4);  // 0.5 g of sliding grip stops 12 m/s in under 2.5 s
  for (ZelvoWheelSkidmarks* e : emitters) EXPECT_EQ(e->lastSkidmark, -1) << "the strip ends as the bike stops";

  int starts = 0;
  for (int i = 0; i < manager.numMarks; ++i) {
    const markSection& m = manager.skidmarks[static_cast<std::size_t>(i)];
    if (m.lastIndex == -1) ++starts;
    EXPECT_NEAR(m.pos.y, manager.groundOffset, 0.01f) << "mark " << i << " lies on the road";
    EXPECT_NEAR(m.normal.y, 1.0f, 1e-4f);
  }
  EXPECT_EQ(starts, 2) << "one strip per wheel";
  EXPECT_EQ(manager.mesh()->triangles().size(), 6u * static_cast<std::size_t>(manager.numMarks - 2));
}

}  // namespace
}  // namespace moto::presentation
