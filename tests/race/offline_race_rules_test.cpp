/*
 * Drives the offline race rules by hand on a bare scene and checks the result text, clock, inputs
 * and standings that follow. A race test loads the scene through Race, steps it with Frames or
 * RunUntil, passes a bike's collider object to Entered on a trigger, then reads the outcome
 * through TextOf and component fields. No bike is really ridden: progress and poses are written
 * straight onto the components. Some effects show at once and others after one more frame, so the
 * order of Entered, Frames and the checks matters. The menu, banner and screenshot tests build
 * worlds of their own from small scenes.
 */
#include <gtest/gtest.h>

#include "bike/zelvo_torvane.h"
#include "platform/ads/ad_kit.h"
#include "platform/engine/audio.h"
#include "platform/physics/rigidbody.h"
#include "race/offline_finish.h"
#include "race/offline_standings.h"
#include "race/respawn.h"
#include "race_scene_fixture.h"

namespace moto::race::test {
namespace {

/// A race against the computer (or a solo ride) with both bikes, past the countdown.
class OfflineRace : public RaceScreenTest {
 protected:
  // Builds a fresh world on each call, so one test can call it several times. The single frame
  // lets the level set-up act first: with level 1, no computer and a stored 0 it leaves just
  // "ZelvoPolice Bike", and Bike(kRider) is null from then on.
  void Race(int level, bool computer, int storedAi = 0) {
    Load(RaceScreen(level, computer, RaceTriggers() + SimpleBike("ZelvoPolice Bike (1)", false) +
                                         SimpleBike("ZelvoPolice Bike", true)),
         storedAi);
    Frames(1);
    // The lookups are dereferenced unchecked, so a scene passed to Load here must hold all three
    // names.
    finish = world->Find("Finish")->GetComponent<w>();
    zone = world->Find("Lost Zone")->GetComponent<s1>();
    order = world->Find("Text (3)")->GetComponent<pm>();
  }
  // The countdown reaches "Go" at about 5 s. Stopping at 5.5 s (275 frames of 0.02 s) keeps half a
  // second clear of that step. The time counts from the scene start, not from the call.
  void PastTheCountdown() { RunUntil(5.5); }
  // Gives null when the object is gone, which the solo ride tests rely on.
  bike::ZelvoTorvane* Bike(const char* name) {
    GameObject* o = world->Find(name);
    return o ? o->GetComponent<bike::ZelvoTorvane>() : nullptr;
  }
  /// A "Player" collider of a bike ("Colliders/Body" or "Colliders/Rider").
  GameObject& Part(const char* bike, const char* part = "Body") {
    // The path is relative to the bike's root, so both bikes can use the same child names. The
    // bike must still exist with its "Colliders" child; neither lookup is checked.
    return world->Find(bike)->transform().Find(std::string("Colliders/") + part)->gameObject();
  }
  static constexpr const char* kRider = "ZelvoPolice Bike (1)";
  // In a solo ride this bike stays and belongs to the rider, so the solo tests pass kComputer
  // where they mean the rider.
  static constexpr const char* kComputer = "ZelvoPolice Bike";
  // Borrowed from the world: Race sets these three again, and the old values dangle once Load has
  // replaced the world.
  w* finish = nullptr;
  s1* zone = nullptr;
  pm* order = nullptr;
};

// The progress given to both bikes and the two lines expected one frame later. The higher lb leads
// whatever the distances; with equal lb the smaller distance leads.
struct OrderCase {
  const char* what;
  int riderLb;
  float riderDistance;
  int computerLb;
  float computerDistance;
  const char* first;
  const char* second;
};

class Standings : public OfflineRace, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Standings, CompareWaypointNumberThenDistance) {
  const OrderCase& c = GetParam();
  Race(2, true);
  PastTheCountdown();
  // Marks both lines, so the dead heat row can tell "not written" from "written with the same
  // text". Without it, text from the frames before would blur the two.
  world->Find("Text (3)")->GetComponent<Text>()->text = "before";
  world->Find("Text (4)")->GetComponent<Text>()->text = "before";
  Bike(kRider)->lb = c.riderLb;
  Bike(kRider)->distance = c.riderDistance;
  Bike(kComputer)->lb = c.computerLb;
  Bike(kComputer)->distance = c.computerDistance;
  Frames(1);
  EXPECT_EQ(TextOf("Text (3)"), c.first);
  EXPECT_EQ(TextOf("Text (4)"), c.second);
}

// The first two rows give the leader the far larger distance (80 against 3), so they fail if
// distance is compared before lb. The next two hold lb at 5 on both sides and let 10 against 20
// decide.
INSTANTIATE_TEST_SUITE_P(Cases, Standings,
                         ::testing::Values(OrderCase{"rider a waypoint ahead", 5, 80, 4, 3, "1 you", "2 ai"},
                                           OrderCase{"computer a waypoint ahead", 4, 3, 5, 80, "1 ai", "2 you"},
                                           OrderCase{"same waypoint, rider closer", 5, 10, 5, 20, "1 you", "2 ai"},
                                           OrderCase{"same waypoint, computer closer", 5, 20, 5, 10, "1 ai", "2 you"},
                                           OrderCase{"dead heat keeps the lines", 5, 10, 5, 10, "before", "before"}));

TEST_F(OfflineRace, StandingsWaitForTheStartAndStayOffInASoloRide) {
  Race(2, true);
  // 3 against the computer's 1 would put the rider in front, so an empty line after ten frames
  // means the standings are waiting, not undecided.
  Bike(kRider)->lb = 3;
  Frames(10);
  EXPECT_EQ(TextOf("Text (3)"), "");  // countdown: inputs held
  EXPECT_EQ(order->lb, 1);            // the computer's progress is copied all the same

  Race(1, false);
  ASSERT_EQ(Bike(kRider), nullptr);  // level 1 alone: the rider rides "ZelvoPolice Bike"
  // A solo ride has free inputs from the start, so here the empty text cannot be put down to the
  // countdown.
  RunUntil(2);
  EXPECT_EQ(TextOf("Text (3)"), "");
}

TEST_F(OfflineRace, ComputerFirstWinsAndTheRiderLaterChangesNothing) {
  Race(2, true);
  PastTheCountdown();
  // Entered is called directly in place of a physics contact, and its effects are checked with no
  // frame in between.
  finish->Entered(Part(kComputer));
  EXPECT_EQ(TextOf("Result"), "Ai Win");
  EXPECT_TRUE(input->sl);
  EXPECT_EQ(input->sc, 0);  // so the lock brakes for three seconds
  EXPECT_TRUE(clock->b);
  EXPECT_TRUE(zone->w);
  EXPECT_FALSE(Bike(kComputer)->ai);  // it now takes the locked inputs like the rider's bike
  // The panel starts inactive in the scene, and a win by the computer leaves it so.
  EXPECT_FALSE(finish->n->activeSelf());

  // Both of the rider's colliders cross afterwards, as they would on a real bike; neither may
  // overwrite the result.
  finish->Entered(Part(kRider));
  finish->Entered(Part(kRider, "Rider"));
  EXPECT_EQ(TextOf("Result"), "Ai Win");
}

TEST_F(OfflineRace, SoloRideFinishShowsThePanel) {
  Race(1, false);
  RunUntil(1);
  EXPECT_FALSE(input->sl);  // no countdown in a solo ride
  finish->Entered(Part(kComputer));  // "ZelvoPolice Bike" is the rider's own now
  EXPECT_EQ(TextOf("Result"), "You Win");
  EXPECT_TRUE(finish->n->activeSelf());
}

TEST_F(OfflineRace, OnlyPlayerCollidersCount) {
  Race(2, true);
  PastTheCountdown();
  finish->Entered(*world->Find("Colliders"));  // untagged, and no bike two levels up
  // A root object with no tag and no parents: Entered has to turn it away without looking for a
  // bike above it.
  zone->Entered(*world->Find("Plane (1)"));
  EXPECT_EQ(TextOf("Result"), "");
  EXPECT_FALSE(zone->w);
}

TEST_F(OfflineRace, TimeOutLosesLocksAndIgnoresLateFinishers) {
  Race(2, true);
  PastTheCountdown();
  // Sets the end value directly instead of running 260 s; the next frame picks it up.
  clock->t = 0;
  Frames(1);
  EXPECT_EQ(TextOf("Result"), "Lost");
  EXPECT_TRUE(input->sl);
  finish->Entered(Part(kRider));
  // A finish that counts sets this flag, as in the test where the computer wins, so false shows
  // the late rider was ignored.
  EXPECT_FALSE(zone->w);
  finish->g->text = "scribbled";
  Frames(1);
  EXPECT_EQ(TextOf("Result"), "Lost");  // rewritten every frame
}

TEST_F(OfflineRace, RiderInALostZoneLosesButTheComputerKeepsTheClockRunning) {
  Race(2, true);
  PastTheCountdown();
  zone->Entered(Part(kRider));
  EXPECT_EQ(TextOf("Result"), "Lost");
  EXPECT_TRUE(clock->b);
  EXPECT_FALSE(input->sl);  // the inputs stay free
  // The removal is checked after a full frame, and the rider is looked up again by name.
  Frames(1);
  GameObject* rider = world->Find(kRider);
  ASSERT_NE(rider, nullptr);  // the root and its controller stay
  EXPECT_NE(rider->GetComponent<bike::ZelvoTorvane>(), nullptr);
  EXPECT_EQ(rider->transform().Find("Colliders"), nullptr);  // the part above the collider is gone
}

TEST_F(OfflineRace, SoloRideInALostZoneKeepsTheClockFrozen) {
  Race(1, false);
  RunUntil(1);
  zone->Entered(Part(kComputer));
  // Taken right after the loss. The clock steps once a second, so running on from 1 s to 4 s would
  // cost it about three seconds if it were not frozen.
  const float frozenAt = clock->t;
  RunUntil(4);
  EXPECT_EQ(TextOf("Result"), "Lost");
  EXPECT_EQ(clock->t, frozenAt);
}

// The lost zone does two separate things: the result text gives way to an earlier win, while the
// colliders are removed all the same.
TEST_F(OfflineRace, LostZoneAfterAWinKeepsTheResult) {
  Race(2, true);
  PastTheCountdown();
  finish->Entered(Part(kRider));
  zone->Entered(Part(kRider, "Rider"));
  Frames(1);
  EXPECT_EQ(TextOf("Result"), "You Win");
  EXPECT_EQ(world->Find(kRider)->transform().Find("Colliders"), nullptr);
}

TEST_F(OfflineRace, ComputerBikeInALostZoneIsRemovedAndTheRiderLeads) {
  Race(2, true);
  PastTheCountdown();
  // Gives the standings a value other than 0 to copy, so the 0 checked below proves a reset and
  // not a leftover start value.
  Bike(kComputer)->lb = 9;
  Frames(1);
  zone->Entered(Part(kComputer));
  // Checked before the next frame: the zone updates the standings itself, so they need not read a
  // bike that is about to disappear.
  EXPECT_TRUE(order->b);
  EXPECT_EQ(order->lb, 0);
  EXPECT_EQ(order->d, 0);
  EXPECT_EQ(TextOf("Result"), "");
  Frames(1);
  // The whole computer bike goes, root included, unlike the rider's, which keeps its root and
  // controller.
  EXPECT_EQ(world->Find(kComputer), nullptr);
  EXPECT_EQ(TextOf("Text (3)"), "1 you");
  EXPECT_EQ(TextOf("Text (4)"), "2 ai");
}

TEST_F(OfflineRace, RespawnHoldsTheRidersBikeAtItsSafePoseForATenthOfASecond) {
  Race(2, true);
  PastTheCountdown();
  auto* rider = Bike(kRider);
  // The safe pose is written by hand: position (5, 1, 7) and a yaw of 90 degrees, both compared
  // after the reset.
  rider->v = {5, 1, 7};
  rider->v1 = {0, 90, 0};
  auto* respawn = world->Find("Respawn")->GetComponent<wjsl>();
  respawn->Entered(Part(kRider));
  respawn->Entered(Part(kRider, "Rider"));  // a second collider starts a second reset
  auto* body = world->Find(kRider)->GetComponent<Rigidbody>();
  EXPECT_TRUE(respawn->m1);
  EXPECT_TRUE(body->isKinematic);
  EXPECT_EQ(world->Find(kRider)->transform().position(), (Vector3{5, 1, 7}));
  EXPECT_NEAR(world->Find(kRider)->transform().eulerAngles().y, 90, 1e-3);
  // The hold lasts a tenth of a second, so twice that leaves room for frame steps and for the
  // second reset.
  RunUntil(world->time().time() + 0.2);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_FALSE(respawn->m1);
}

// Timeline from the first contact: the second reset starts at 0.06 s and would end near 0.16 s,
// but the first ends near 0.10 s and frees the bike for both. The check at 0.13 s falls between
// the two ends, and the one at 0.25 s comes after both.
TEST_F(OfflineRace, OverlappingRespawnsReleaseTheBikeWhenTheFirstEnds) {
  Race(2, true);
  PastTheCountdown();
  auto* rider = Bike(kRider);
  rider->v = {5, 1, 7};
  auto* respawn = world->Find("Respawn")->GetComponent<wjsl>();
  auto* body = world->Find(kRider)->GetComponent<Rigidbody>();
  const double first = world->time().time();
  respawn->Entered(Part(kRider));
  RunUntil(first + 0.06);
  // Moves the bike away, so finding it back at (5, 1, 7) proves that the second contact placed it
  // again.
  world->Find(kRider)->transform().SetPosition({40, 2, 40});
  respawn->Entered(Part(kRider, "Rider"));  // a later collider: a second reset while the first runs
  EXPECT_EQ(world->Find(kRider)->transform().position(), (Vector3{5, 1, 7}));
  EXPECT_TRUE(body->isKinematic);
  RunUntil(first + 0.13);  // the first reset has ended, the second has not
  EXPECT_FALSE(body->isKinematic);
  EXPECT_FALSE(respawn->m1);
  RunUntil(first + 0.25);
  EXPECT_FALSE(body->isKinematic);
}

TEST_F(OfflineRace, RespawnTurnsTheComputerAlongItsWaypointWithoutHoldingIt) {
  // Calls Load instead of Race because the scene needs a waypoint and no rider's bike.
  Load(RaceScreen(2, true, RaceTriggers() + SimpleBike("ZelvoPolice Bike", true) +
                               R"json(, {"name": "l1", "position": [0, 0, 50], "rotation": [0, 90, 0]})json"));
  Frames(1);
  auto* computer = Bike(kComputer);
  computer->mb = world->Find("l1");
  auto* respawn = world->Find("Respawn")->GetComponent<wjsl>();
  respawn->Entered(Part(kComputer));
  EXPECT_TRUE(respawn->a);
  EXPECT_FALSE(world->Find(kComputer)->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(world->Find(kComputer)->transform().position(), (Vector3{0, 0, 0}));  // nothing saved yet: the origin
  // A yaw of 90 degrees turns the waypoint's forward axis from +z to +x, and the bike ends up
  // facing -x. Waypoints face back against the course, so this half turn points the bike the way
  // it has to ride.
  const Vector3 facing = world->Find(kComputer)->transform().forward();
  EXPECT_NEAR(facing.x, -1, 1e-5);  // against the waypoint's forward axis (+x)
  EXPECT_NEAR(facing.z, 0, 1e-5);
}

TEST_F(OfflineRace, RespawnIgnoresBikesWithOtherNames) {
  Load(RaceScreen(2, true, RaceTriggers() + SimpleBike("Someone's Bike", false)));
  Frames(1);
  // Off the origin on purpose: a bike with no saved pose is reset to (0, 0, 0), so a wrongly
  // accepted name would show.
  world->Find("Someone's Bike")->transform().SetPosition({3, 3, 3});
  world->Find("Respawn")->GetComponent<wjsl>()->Entered(Part("Someone's Bike"));
  EXPECT_EQ(world->Find("Someone's Bike")->transform().position(), (Vector3{3, 3, 3}));
}

class LevelSetUp : public OfflineRace {};

TEST_F(LevelSetUp, LevelOneAloneBecomesASoloRideOnTheComputersBike) {
  Race(1, false);
  EXPECT_EQ(world->Find(kRider), nullptr);
  EXPECT_EQ(world->Find("Plane (1)"), nullptr);
  ASSERT_NE(Bike(kComputer), nullptr);
  // The scene gives this bike "ai": true; the level set-up is what clears it.
  EXPECT_FALSE(Bike(kComputer)->ai);
}

TEST_F(LevelSetUp, RacesAgainstTheComputerKeepBothBikes) {
  // The flag starts a race on any of the three levels. The last row differs from a solo ride just
  // in the stored 1, which is enough to keep both bikes.
  struct Case {
    int level;
    bool flag;
    int storedAi;
  } cases[] = {{2, true, 0}, {3, true, 0}, {1, true, 0}, {1, false, 1}};
  for (const auto& c : cases) {
    Race(c.level, c.flag, c.storedAi);
    EXPECT_NE(world->Find(kRider), nullptr) << "level " << c.level;
    ASSERT_NE(Bike(kComputer), nullptr);
    EXPECT_TRUE(Bike(kComputer)->ai);
    EXPECT_NE(world->Find("Plane (1)"), nullptr);
    // A lone player from an online room races with the computer bike's own sound off.
    EXPECT_EQ(world->Find(kComputer)->GetComponent<AudioSource>()->enabled(), c.storedAi != 1);
  }
}

TEST_F(LevelSetUp, MenuEndsEveryModeWhateverItHeld) {
  content.Scene("Menu", R"json({"objects": [{"name": "Notice", "active": false},
      {"name": "Plane", "components": [{"type": "gk", "g": 0, "n": "Notice"}]}]})json");
  // Built without Load, which looks up race objects this scene does not have. The stored values go
  // in before the scene loads, as if left by an earlier mode.
  world = std::make_unique<World>(registry, content.Settings());
  world->prefs().SetInt("ai", 1);
  world->prefs().SetInt("wjsl", 3);
  world->LoadSceneNow("Menu");
  Frames(1);
  EXPECT_EQ(world->prefs().GetInt("ai"), 0);
  EXPECT_EQ(world->prefs().GetInt("wjsl"), 0);

  auto* menu = world->Find("Plane")->GetComponent<gk>();
  // Without a connection St shows the notice and stays in the menu; ok hides it again.
  world->application().internetReachable = false;
  menu->St();
  Frames(1);
  EXPECT_TRUE(menu->n->activeSelf());
  EXPECT_EQ(world->sceneName(), "Menu");
  menu->ok();
  EXPECT_FALSE(menu->n->activeSelf());

  world->application().internetReachable = true;
  // Set again because the menu's start has already cleared it; this checks that St clears it as
  // well.
  world->prefs().SetInt("ai", 1);
  menu->St();
  EXPECT_EQ(world->prefs().GetInt("ai"), 0);
  EXPECT_TRUE(world->sceneLoadPending());  // "DemoScene", at the end of the frame
}

TEST_F(LevelSetUp, BackToTheMenuTakesTheBannerDownFirst) {
  content.Scene("DemoScene 3", R"json({"objects": []})json");
  for (const bool withBanner : {true, false}) {
    // The "a" property is added in the first pass alone. Both passes have the banner object
    // itself, so the reference is the one difference.
    content.Scene("Level", std::string(R"json({"objects": [{"name": "Banner", "components": [{"type": "ad"}]},
        {"name": "Plane", "components": [{"type": "gk", "g": 2)json") + (withBanner ? R"json(, "a": "Banner")json" : "") +
                               "}]}]}");
    world = std::make_unique<World>(registry, content.Settings());
    ads::AdKit& kit = ads::AdKit::Install(*world, ads::AdSettings{});
    world->LoadSceneNow("Level");
    Frames(1);
    ASSERT_EQ(kit.banners().size(), 1u);
    world->Find("Plane")->GetComponent<gk>()->me();
    // Counted before the frame that changes the scene, so unloading the level cannot be what took
    // the banner down.
    EXPECT_EQ(kit.banners().size(), withBanner ? 0u : 1u) << (withBanner ? "with" : "without") << " a banner reference";
    Frames(1);
    EXPECT_EQ(world->sceneName(), "DemoScene 3");
  }
}

TEST_F(LevelSetUp, ScreenshotKeyAsksForTheLevelsFile) {
  content.Scene("Shot", R"json({"objects": [{"name": "Plane", "components": [{"type": "gk", "g": 2, "j": "level2.png"}]}]})json");
  world = std::make_unique<World>(registry, content.Settings());
  world->LoadSceneNow("Shot");
  bool held = false;
  ScriptedInput keys([&](World&, InputState& s) {
    if (held) s.keysHeld.push_back("j");
  });
  world->SetInputSource(&keys);
  // One frame with the key up, so that the next one sees it go down.
  Frames(1);
  held = true;
  Frames(3);  // held down: one picture, on the frame it went down
  // The input source is a local while the world belongs to the fixture and outlives it, so the
  // pointer is taken back before the test returns.
  world->SetInputSource(nullptr);
  ASSERT_EQ(world->application().screenshotRequests.size(), 1u);
  EXPECT_EQ(world->application().screenshotRequests[0], "level2.png");
}

}  // namespace
}  // namespace moto::race::test
