// The race bike's course steps with the real bike template: waypoint progress, the computer
// rider's steering rule, and the safe pose that brings a bike back out of the water.

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/phone.h"
#include "game/registry.h"
#include "bike/zelvo_torvane.h"
#include "frontend/touch_steering.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "race/race_clock.h"
#include "race/respawn.h"
#include "support/test_content.h"

namespace moto::race::test {
namespace {

/// A bare course: the input block, the level set-up, the clock and one template bike.
class CourseSteps : public ::testing::Test {
 protected:
  CourseSteps() {
    game::RegisterGameComponents(registry);  // the template dresses the bike with parts of every folder
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MOTO_CONTENT_DIR) / "templates"))
      std::filesystem::copy_file(entry.path(), content.dir() / "templates" / entry.path().filename());
  }

  /// `bikeFields` override the bike's controller, `bodyFields` its rigid body; `extra` adds objects.
  void Load(const std::string& bikeName, const std::string& bikeFields, const std::string& bodyFields, bool probes,
            const std::string& extra) {
    content.Scene("Course", R"json({"objects": [
      {"name": "Image", "components": [{"type": "kz1", "dj": true}]},
      {"name": "Plane", "components": [{"type": "gk", "g": 2, "c": true, "b1": )json" +
                                std::string(probes ? "true" : "false") + R"json(}]},
      {"name": "Text (1)", "components": [{"type": "Text"}, {"type": "sj", "visitBackTime": "Text (1)"}]},
      {"name": ")json" + bikeName + R"json(", "template": "Police Bike", "position": [0, 0.5, 0],
       "components": [{"type": "ZelvoTorvane")json" + bikeFields + R"json(}, {"type": "Rigidbody")json" + bodyFields +
                                R"json(}]})json" + extra + "]}");
    world = std::make_unique<World>(registry, content.Settings());
    InstallPhysics(*world);
    world->LoadSceneNow("Course");
    bikeObject = world->Find(bikeName);
    bike = bikeObject->GetComponent<bike::ZelvoTorvane>();
  }
  /// A waypoint `metres` away at `degrees` off the bike's heading (+z), positive to the right,
  /// whose forward axis is turned `facing` degrees about the vertical.
  static std::string Waypoint(int n, float degrees, float metres, float facing) {
    const float r = degrees * kDeg2Rad;
    return R"json(, {"name": "l)json" + std::to_string(n) + R"json(", "position": [)json" +
           std::to_string(std::sin(r) * metres) + ", 0.5, " + std::to_string(std::cos(r) * metres) +
           R"json(], "rotation": [0, )json" + std::to_string(facing) + ", 0]}";
  }
  void Step() { world->Frame(0.02f); }
  void MoveTo(float z) {
    bikeObject->transform().SetPosition({0, 0.5f, z});
    Step();
  }
  void RunFor(double seconds) {
    const double until = world->time().time() + seconds;
    while (world->time().time() < until) Step();
  }

  ComponentRegistry registry;
  moto::test::TestContent content;
  std::unique_ptr<World> world;
  GameObject* bikeObject = nullptr;
  bike::ZelvoTorvane* bike = nullptr;
};

constexpr const char* kHeld = R"json(, "isKinematic": true, "useGravity": false)json";
/// Height of the bike's root resting on its wheels on ground at 0, m.
constexpr float kOnTheGround = 0.1f;

TEST_F(CourseSteps, ProgressMovesOneWaypointAtATimeAndNeverBelowOne) {
  // Waypoints every 10 m along +z, facing back along the course.
  std::string marks;
  for (int n = 1; n <= 4; ++n) marks += Waypoint(n, 0, 10.0f * n, 180);
  Load("ZelvoPolice Bike (1)", "", kHeld, false, marks);
  struct Stop {
    float z;
    int lb;
    const char* what;
  } stops[] = {{0, 1, "before l1"},
               {10, 1, "exactly on l1: a side test of 0 is not a pass"},
               {15, 2, "past l1"},
               {25, 3, "past l2"},
               {35, 4, "crossing l3 with lb 3"},
               {25, 3, "back across l3"},
               {5, 2, "far back: one waypoint per step"},
               {5, 1, "and one more"},
               {5, 1, "never below 1"}};
  for (const auto& s : stops) {
    MoveTo(s.z);
    EXPECT_EQ(bike->lb, s.lb) << s.what;
  }
  EXPECT_NEAR(bike->distance, 5, 1e-3);  // to l1
}

TEST_F(CourseSteps, PastTheLastWaypointProgressStaysAtOneMore) {
  Load("ZelvoPolice Bike (1)", "", kHeld, false, Waypoint(1, 0, 10, 180) + Waypoint(2, 0, 20, 180));
  MoveTo(15);
  MoveTo(25);
  ASSERT_EQ(bike->lb, 3);
  MoveTo(5);  // without "l3" the whole step is skipped
  EXPECT_EQ(bike->lb, 3);
}

struct SteerCase {
  const char* what;
  float degrees;  // where the waypoint lies, positive to the right
  float metres;
  float facing;   // the waypoint's forward axis: 180 faces back along the course
  float steer;    // after one step, from ramps at 0
  bool reversing;
};

class SteeringRule : public CourseSteps, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(SteeringRule, OneStep) {
  const SteerCase& c = GetParam();
  Load("ZelvoPolice Bike", R"json(, "ai": true)json", kHeld, false, Waypoint(1, c.degrees, c.metres, c.facing));
  Step();
  EXPECT_EQ(bike->isReversing, c.reversing);
  EXPECT_NEAR(bike->steerInput, c.steer, 1e-6) << c.what;
  EXPECT_NEAR(bike->motorInput, 0.1f, 1e-6);  // full throttle builds up by 0.1 a step
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteeringRule,
    ::testing::Values(SteerCase{"ahead and right, normal riding", 30, 11, 180, 0.1f, true},
                      SteerCase{"ahead and left, normal riding", -30, 11, 180, -0.1f, true},
                      SteerCase{"within 10 m: straight", 30, 9, 180, 0, true},
                      SteerCase{"within 5 degrees: straight", 3, 50, 180, 0, true},
                      SteerCase{"behind and right, normal riding: turns right, the short way", 120, 50, 180, 0.1f, true},
                      SteerCase{"behind and left, normal riding: turns left", -120, 50, 180, -0.1f, true},
                      SteerCase{"along the waypoint's axis, behind on the right: right", 120, 50, 0, 0.1f, false},
                      SteerCase{"along the waypoint's axis, behind on the left: left", -120, 50, 0, -0.1f, false},
                      SteerCase{"along the waypoint's axis, ahead right: right", 30, 50, 0, 0.1f, false},
                      SteerCase{"along the waypoint's axis, ahead left: left", -30, 50, 0, -0.1f, false}));

struct LostRider {
  const char* what;
  float degrees;  // where its waypoint lies, positive to the right
  float facing;   // the waypoint's forward axis, square to the bike's heading, the bike before it
};

class ComputerRiderThatLostTheCourse : public CourseSteps, public ::testing::WithParamInterface<LostRider> {};

// A computer rider thrown off the course can face anywhere. With its waypoint behind it and the
// waypoint's axis square to its heading, a turn side picked by the heading against that axis
// swaps at every step, and the bike rode away from the course at full throttle for good.
TEST_P(ComputerRiderThatLostTheCourse, TurnsRoundAndRidesOnAlongTheCourse) {
  const LostRider& c = GetParam();
  // Two waypoints 60 m apart on a course that runs against their forward axis.
  const float r = c.degrees * kDeg2Rad, f = c.facing * kDeg2Rad;
  const Vector3 first{std::sin(r) * 60, 0.5f, std::cos(r) * 60};
  const Vector3 second = first - Vector3{std::sin(f), 0, std::cos(f)} * 60;
  auto mark = [&](int n, Vector3 p) {
    return R"json(, {"name": "l)json" + std::to_string(n) + R"json(", "position": [)json" + std::to_string(p.x) + ", " +
           std::to_string(p.y) + ", " + std::to_string(p.z) + R"json(], "rotation": [0, )json" + std::to_string(c.facing) +
           ", 0]}";
  };
  Load("ZelvoPolice Bike", R"json(, "ai": true)json", "", false, mark(1, first) + mark(2, second) + R"json(,
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [3000, 1, 3000]}]})json");
  bikeObject->transform().SetPosition({0, kOnTheGround, 0});
  for (int step = 0; step < 20 * 50 && bike->lb < 3; ++step) Step();
  EXPECT_EQ(bike->lb, 3) << c.what << ": after 20 s it is at " << bikeObject->transform().position().x << ", "
                         << bikeObject->transform().position().z;
}

INSTANTIATE_TEST_SUITE_P(Cases, ComputerRiderThatLostTheCourse,
                         ::testing::Values(LostRider{"straight behind, a little to the right", 175, -90},
                                           LostRider{"straight behind, a little to the left", -175, 90},
                                           LostRider{"behind on the right", 135, -90},
                                           LostRider{"behind on the left", -135, 90}));

TEST_F(CourseSteps, SteeringRampsToFullLockAndRestartsWhenTheSideChanges) {
  Load("ZelvoPolice Bike", R"json(, "ai": true)json", kHeld, false, Waypoint(1, 30, 50, 180));
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_GE(bike->steerInput, 1.0f);
  EXPECT_LT(bike->steerInput, 1.0001f);
  world->Find("l1")->transform().SetPosition({-25, 0.5f, 43});  // now to the left
  Step();
  EXPECT_NEAR(bike->steerInput, -0.1f, 1e-6);
  EXPECT_EQ(bike->d1, 0);
}

TEST_F(CourseSteps, ComputerRiderKeepsTheClockRunningOnlyWhileTheInputsAreFree) {
  Load("ZelvoPolice Bike", R"json(, "ai": true)json", kHeld, false, Waypoint(1, 30, 50, 180));
  auto* clock = world->Find("Text (1)")->GetComponent<sj>();
  auto* input = world->Find("Image")->GetComponent<frontend::kz1>();
  Step();
  input->sl = true;
  clock->b = true;
  const float steer = bike->steerInput;
  Step();
  EXPECT_TRUE(clock->b);                 // held inputs: the rider does nothing
  EXPECT_EQ(bike->steerInput, steer);
  input->sl = false;
  Step();
  EXPECT_FALSE(clock->b);
  EXPECT_EQ(bike->t, clock->t);
}

TEST_F(CourseSteps, WaterProbesStayOffWithoutTheLevelFlag) {
  Load("ZelvoPolice Bike (1)", "", kHeld, false, "");
  RunFor(4);
  EXPECT_FALSE(bike->b);
  EXPECT_EQ(bike->v, Vector3{});
  EXPECT_EQ(bike->v1, Vector3{});
}

TEST_F(CourseSteps, BikeThatRidesIntoTheWaterComesBackToItsLastSafePose) {
  // Dry ground around the start; a pond to the east with a respawn volume under it.
  Load("ZelvoPolice Bike (1)", "", R"json(, "isKinematic": true)json", true, R"json(,
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
    {"name": "Daylight Simple Water", "position": [300, -1.5, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [100, 1, 100]}]},
    {"name": "Respawn", "position": [300, -10, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [100, 6, 100]}, {"type": "wjsl"}]})json");
  bikeObject->transform().SetPosition({0, kOnTheGround, 0});  // a safe pose is one on the ground
  RunFor(3.5);
  const Vector3 safe = bike->v;
  EXPECT_NEAR(safe.x, 0, 1e-3);
  EXPECT_NEAR(safe.z, 0, 1e-3);

  bikeObject->transform().SetPosition({300, 0.5f, 0});  // over the water
  RunFor(3.5);
  EXPECT_TRUE(bike->b1 && bike->b2 && bike->b3);
  EXPECT_EQ(bike->v, safe);  // water under a probe: the safe pose is not refreshed

  bikeObject->GetComponent<Rigidbody>()->isKinematic = false;  // let it drop into the pond
  auto* respawn = world->Find("Respawn")->GetComponent<wjsl>();
  bool reset = false;
  for (int i = 0; i < 200 && !reset; ++i) {
    Step();
    reset = respawn->m1;
  }
  ASSERT_TRUE(reset) << "the bike never reached the respawn volume";
  EXPECT_TRUE(bikeObject->GetComponent<Rigidbody>()->isKinematic);  // held for a tenth of a second
  EXPECT_NEAR(bikeObject->transform().position().x, safe.x, 1e-3);
  RunFor(0.2);
  EXPECT_FALSE(bikeObject->GetComponent<Rigidbody>()->isKinematic);
  RunFor(1);
  EXPECT_LT(std::abs(bikeObject->transform().position().x), 5);  // back on dry ground
  EXPECT_GT(bikeObject->transform().position().y, -1);
}

TEST_F(CourseSteps, NoSafePoseIsSavedOffTheGround) {
  // Ground around the start and nothing beyond it: past the edge of the world a probe that hits
  // nothing says nothing about water, but the bike is not safe there either.
  Load("ZelvoPolice Bike (1)", "", kHeld, true, R"json(,
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})json");
  bikeObject->transform().SetPosition({0, kOnTheGround, 0});
  RunFor(3.5);
  const Vector3 safe = bike->v;
  ASSERT_NEAR(safe.z, 0, 1e-3);
  // Beyond the edge, below the world, and in the air above the ground with the probes on it.
  for (const Vector3 off : {Vector3{0, kOnTheGround, 400}, Vector3{0, -60, 0}, Vector3{0, 3, 50}}) {
    bikeObject->transform().SetPosition(off);
    RunFor(3.5);
    EXPECT_EQ(bike->v, safe) << "at " << off.y << ", " << off.z;
  }
  bikeObject->transform().SetPosition({0, kOnTheGround, 20});  // back on the ground: saved again
  RunFor(3.5);
  EXPECT_NEAR(bike->v.z, 20, 1e-3);
}

}  // namespace
}  // namespace moto::race::test
