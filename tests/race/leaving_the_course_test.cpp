// Whole levels pushed to their edges: the computer rider at the bikes' top speeds, a bike thrown
// off the world, a rider backing away from the start.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "apps/moto/race_job.h"
#include "bike/zelvo_torvane.h"
#include "frontend/touch_steering.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/mesh.h"
#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"

namespace moto::race::test {
namespace {

struct TopSpeed {
  int level;
  float maxSpeedKmh;
};

class ComputerAtTopSpeed : public ::testing::TestWithParam<TopSpeed> {};

TEST_P(ComputerAtTopSpeed, FinishesFirstWithoutAFall) {
  apps::RaceOptions options;
  options.level = GetParam().level;
  options.mode = "ai";
  // The player's bike is left idle, so the outcome rests on the computer's ride alone; the loop
  // below skips bikes that are not the computer's.
  options.rider = "idle";
  options.maxSpeedKmh = GetParam().maxSpeedKmh;
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  apps::RaceReport report;
  std::string error;
  // Asserted, because the checks that follow read a report that means nothing if the run failed.
  ASSERT_TRUE(apps::RunRaceHeadless(options, phone, report, error, nullptr)) << error;
  EXPECT_EQ(report.result, "Ai Win");
  for (const auto& bike : report.bikes) {
    if (!bike.ai) continue;
    EXPECT_TRUE(bike.finished);
    EXPECT_EQ(bike.respawns, 0) << "the computer's bike fell off the course";
    // Keeps the test from passing on a slow, careful ride: with a limit of 180 the bike must have
    // exceeded 175 km/h.
    EXPECT_GT(bike.topSpeedKmh, GetParam().maxSpeedKmh - 5) << "it rode at its top speed";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ComputerAtTopSpeed,
                         ::testing::Values(TopSpeed{1, 180}, TopSpeed{1, 200}, TopSpeed{2, 180}, TopSpeed{2, 200},
                                           TopSpeed{3, 180}, TopSpeed{3, 200}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores. The cast to
                           // int gives "Level1At180", where std::to_string on the float would add
                           // a decimal point.
                           return "Level" + std::to_string(info.param.level) + "At" +
                                  std::to_string(static_cast<int>(info.param.maxSpeedKmh));
                         });

/// A level loaded as a race against the computer, run frame by frame.
class Level {
 public:
  explicit Level(int level) {
    game::RegisterGameComponents(registry_);
    game::PhoneOptions options;
    options.contentDir = MOTO_CONTENT_DIR;
    phone_ = game::MakePhone(registry_, options);
    // Set before the scene loads, so the choice of a race against the computer is already there
    // when the level's components wake.
    phone_->prefs().SetInt("ai", 1);
    phone_->LoadSceneNow(apps::LevelScene(level));
  }
  World& world() { return *phone_; }
  // Runs whole frames until the world's clock has passed the given time, so it can overshoot by
  // part of a frame. It relies on that clock advancing, as nothing else ends the loop.
  void RunFor(double seconds) {
    const double until = phone_->time().time() + seconds;
    while (phone_->time().time() < until) phone_->Frame(0.02f);
  }
  /// Horizontal distance from `p` to the nearest waypoint.
  float ToCourse(Vector3 p) {
    // Waypoints are looked up as l1, l2 and so on until a name is missing, so a gap in the
    // numbering would hide the rest; with no l1 the result is the largest float. Distance is to
    // the points, not to the line between them: halfway between two waypoints 60 m apart it is 30.
    float best = std::numeric_limits<float>::max();
    for (int n = 1;; ++n) {
      GameObject* mark = phone_->Find("l" + std::to_string(n));
      if (!mark) break;
      Vector3 d = mark->transform().position() - p;
      d.y = 0;
      best = std::min(best, d.magnitude());
    }
    return best;
  }
  float PlainHeight() {
    // One vertex stands for the whole plain, which holds only while the terrain is level. Here and
    // in Plain() just the object's position is added, so the terrain must be neither rotated nor
    // scaled.
    GameObject* terrain = phone_->Find("Terrain");
    return terrain->GetComponent<MeshFilter>()->mesh->vertices().front().y + terrain->transform().position().y;
  }
  /// The plain's rectangle in world space: x0, z0, x1, z1.
  std::array<float, 4> Plain() {
    GameObject* terrain = phone_->Find("Terrain");
    // Starts inside out, minima at 1e9 and maxima at -1e9, so that the first vertex replaces all
    // four.
    std::array<float, 4> r{1e9f, 1e9f, -1e9f, -1e9f};
    const Vector3 at = terrain->transform().position();
    for (const Vector3& v : terrain->GetComponent<MeshFilter>()->mesh->vertices()) {
      r[0] = std::min(r[0], v.x + at.x);
      r[1] = std::min(r[1], v.z + at.z);
      r[2] = std::max(r[2], v.x + at.x);
      r[3] = std::max(r[3], v.z + at.z);
    }
    return r;
  }

 private:
  // Declared before the world, which is made from it, so that it is also destroyed after it.
  ComponentRegistry registry_;
  std::unique_ptr<World> phone_;
};

struct OffTheEdge {
  int level;
  const char* edge;  // "east", "west", "north" or "south"
};

class ThrownOffTheWorld : public ::testing::TestWithParam<OffTheEdge> {};

TEST_P(ThrownOffTheWorld, IsBackOnTheCourseWithinThreeSecondsAndFallsNoMore) {
  Level level(GetParam().level);
  level.RunFor(12);  // past the countdown, the computer rides and has saved a safe pose
  GameObject* bike = level.world().Find("ZelvoPolice Bike");
  ASSERT_NE(bike, nullptr);
  const auto plain = level.Plain();
  const float height = bike->transform().position().y;
  const float midX = (plain[0] + plain[2]) / 2, midZ = (plain[1] + plain[3]) / 2;
  const std::string edge = GetParam().edge;
  // Just past the edge, flying outwards at 250 km/h.
  Vector3 at{midX, height + 2, midZ}, away;
  // The comma joins two assignments into one statement, so the `if` governs both the position and
  // the direction. East is +x and north is +z; the other coordinate stays at the plain's middle.
  if (edge == "east") at.x = plain[2] + 1, away = {1, 0, 0};
  if (edge == "west") at.x = plain[0] - 1, away = {-1, 0, 0};
  if (edge == "north") at.z = plain[3] + 1, away = {0, 0, 1};
  if (edge == "south") at.z = plain[1] - 1, away = {0, 0, -1};
  bike->transform().SetPosition(at);
  // Dividing by 3.6 turns km/h into m/s: 250 km/h is about 69.4 m/s.
  bike->GetComponent<Rigidbody>()->SetVelocity(away * (250 / 3.6f));
  level.RunFor(0.02);
  // The bike must really be far away first, or the 40 m test in the loop below could succeed
  // without any recovery.
  ASSERT_GT(level.ToCourse(bike->transform().position()), 100) << "thrown far from the course";

  const double thrown = level.world().time().time();
  double back = -1;
  // Watches for 8 s although the limit is 3, so that a late return fails with its measured time
  // and is told apart from no return at all.
  while (back < 0 && level.world().time().time() < thrown + 8) {
    level.RunFor(0.02);
    if (level.ToCourse(bike->transform().position()) < 40) back = level.world().time().time() - thrown;
  }
  ASSERT_GE(back, 0) << "still off the course 8 s later, at y = " << bike->transform().position().y;
  EXPECT_LE(back, 3.0);
  // Put down at rest, it does not fall again (the course progress it counted while flying past
  // the waypoints may still send the computer across the plain).
  float lowest = bike->transform().position().y;
  // 250 frames of 0.02 s follow the bike for 5 s more. The lowest height seen is kept, so a fall
  // counts even if the bike has been put back by the end.
  for (int i = 0; i < 250; ++i) {
    level.RunFor(0.02);
    lowest = std::min(lowest, bike->transform().position().y);
  }
  EXPECT_GT(lowest, level.PlainHeight() - 1);
}

INSTANTIATE_TEST_SUITE_P(EveryEdge, ThrownOffTheWorld,
                         ::testing::Values(OffTheEdge{1, "east"}, OffTheEdge{1, "west"}, OffTheEdge{1, "north"},
                                           OffTheEdge{1, "south"}, OffTheEdge{2, "east"}, OffTheEdge{2, "west"},
                                           OffTheEdge{2, "north"}, OffTheEdge{2, "south"}, OffTheEdge{3, "east"},
                                           OffTheEdge{3, "west"}, OffTheEdge{3, "north"}, OffTheEdge{3, "south"}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level) + "_" + info.param.edge; });

TEST(StartLine, RiderHoldingBackAtAStandstillBacksAwayWithinTwoSeconds) {
  Level level(2);
  level.RunFor(5.1);  // "Go"
  auto* input = level.world().Find("Image")->GetComponent<frontend::kz1>();
  // The inputs must have been released by now, or a bike standing still would say nothing about
  // the stick.
  ASSERT_FALSE(input->sl);
  GameObject* bike = level.world().Find("ZelvoPolice Bike (1)");
  auto* body = bike->GetComponent<Rigidbody>();
  auto& stick = *input->k;
  stick.BeginDrag({0, 0});
  double backing = -1;
  const double start = level.world().time().time();
  while (level.world().time().time() < start + 3 && backing < 0) {
    // The drag is repeated before every frame to hold the stick fully back, at its largest radius.
    stick.Drag(Vector2{0, -1} * stick.mMaxRadius);
    level.RunFor(0.02);
    // Velocity in the bike's own frame, so negative z is backwards whichever way the start line
    // faces. The threshold of 1 km/h, about 0.28 m/s, keeps a slight settling movement from
    // counting.
    if (body->localVelocity().z < -1 / 3.6f) backing = level.world().time().time() - start;
  }
  ASSERT_GE(backing, 0) << "never rolled back";
  EXPECT_LT(backing, 2);
}

}  // namespace
}  // namespace moto::race::test
