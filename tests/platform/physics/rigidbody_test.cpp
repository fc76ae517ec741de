#include <cmath>

#include "physics_fixture.h"

namespace moto::test {
namespace {

using RigidbodyTest = PhysicsFixture;

TEST_F(RigidbodyTest, FallsAndRestsOnAStaticBox) {
  Ground();
  GameObject& box = DynamicBox("Box", {0, 3, 0}, {1, 1, 1}, 10);
  Step(10);
  EXPECT_LT(box.transform().position().y, 3.0f) << "gravity pulls it down";
  EXPECT_LT(box.GetComponent<Rigidbody>()->velocity().y, 0.0f);
  Seconds(3);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.02f) << "rests with its bottom on the ground's top";
  EXPECT_NEAR(box.GetComponent<Rigidbody>()->velocity().magnitude(), 0.0f, 0.05f);
}
}  // namespace
}  // namespace moto::test
