// Whole online races: phones (Worlds) in one process on one relay of this process, gathered
// through the menu's lobby by the online job's session, each riding its own bike through its
// stick. Each test bounds its frames.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "apps/moto/online_job.h"
#include "bike/zelvo_torvane.h"
#include "online/bike_names.h"
#include "online/bike_spawning.h"
#include "online/networked_start.h"
#include "online/online_settings.h"
#include "online/online_standings.h"
#include "platform/engine/material.h"
#include "platform/net/local_relay.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "presentation/cameras.h"
#include "race/level_record.h"
#include "race/race_clock.h"
#include "race/respawn.h"

namespace moto::apps {
namespace {

// Gathers one to four phones into a session, steps their worlds together and reads texts, bike
// names, countdown flags and results from each. Gathered returns a session that has gone through
// the lobby; StepUntil or UntilGo then brings the phones to the phase a test is about, since a
// message needs some steps to reach the other phones. Some tests let Race ride to the end, others
// call the finish or the respawn volume directly to fix the order of events. Bounds are seconds
// times this constant, so 5 * kFramesPerSecond is 250 steps.
constexpr int kFramesPerSecond = 50;  // at the session's 0.02 s frames

// Uses EXPECT because a fatal assertion needs a function that returns void. After a failed
// gathering the session is still returned, and the calling test goes on with it.
std::unique_ptr<OnlineSession> Gathered(int players, std::uint64_t seed = 1) {
  OnlineOptions options;
  options.players = players;
  options.seed = seed;
  auto session = std::make_unique<OnlineSession>(options, game::PhoneOptions{});
  EXPECT_EQ(session->error(), "");
  std::string why;
  EXPECT_TRUE(session->GatherAndStart(why)) << why;
  return session;
}

std::string TextOf(World& w, const char* name) {
  GameObject* o = w.Find(name);
  return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text : "<none>";
}

/// Steps until every phone shows "Go" (or the bound passes).
bool UntilGo(OnlineSession& s) {
  // Abandoned phones are passed over, so they cannot hold up the wait. The bound is 500 steps, and
  // the result is false when it passes, so callers assert on it.
  return s.StepUntil([&] {
    for (int i = 0; i < s.count(); ++i)
      if (!s.abandoned(i) && TextOf(s.world(i), "Text (2)") != "Go") return false;
    return true;
  }, 10 * kFramesPerSecond);
}

// Returns the collider below the bike's root, which is what the finish's Crossed is given. It is
// null when the bike or the path is missing, and the callers dereference it at once, so they use
// it only while that bike is in the scene.
GameObject* Collider(World& w, const char* bike) {
  GameObject* root = w.Find(bike);
  Transform* t = root ? root->transform().Find("Colliders/Body") : nullptr;
  return t ? &t->gameObject() : nullptr;
}

TEST(OnlineRace, TwoToFourPhonesRideToAResultWithCommonNamesAndOneCountdown) {
  for (int players : {2, 3, 4}) {
    SCOPED_TRACE(players);
    auto s = Gathered(players, 10 + players);
    ASSERT_TRUE(s->Race());
    std::map<std::string, int> named;  // who each phone says won
    for (int i = 0; i < players; ++i) {
      const OnlinePhoneReport r = s->Report(i);
      const OnlinePhoneReport first = s->Report(0);
      EXPECT_EQ(r.scene, "OnlineRace");
      EXPECT_EQ(r.bikeNames, first.bikeNames) << "phone " << i + 1 << " names the bikes as phone 1 does";
      ASSERT_EQ(r.bikeNames.size(), static_cast<std::size_t>(players));
      int place = 0;
      // The place counts up along bikeNames, so the first entry must have kBikeNames[0], the
      // second kBikeNames[1] and so on, without gaps.
      for (const auto& [actor, name] : r.bikeNames) EXPECT_EQ(name, online::kBikeNames[static_cast<std::size_t>(place++)]);
      EXPECT_EQ(r.countdown, (std::vector<std::string>{"5", "4", "3", "2", "1", "Go"}));
      EXPECT_EQ(r.countedDown, r.master) << "the countdown runs on the master's phone only";
      if (r.result == "You Win") {
        ++named[r.nick];
      } else {
        // Stops the test before the substr calls below: with a shorter text, size() - 4 would wrap
        // around to a huge position and substr would throw. An empty result ends here too.
        ASSERT_GT(r.result.size(), 4u);
        EXPECT_EQ(r.result.substr(r.result.size() - 4), " Win") << r.result;
        EXPECT_EQ(r.secondLine, "You Lost");
        // Cuts the four characters of " Win": "Rider2 Win" becomes "Rider2", the key under which
        // the winner's own phone enters its nick. Phones that agree therefore share one key.
        ++named[r.result.substr(0, r.result.size() - 4)];
      }
      EXPECT_EQ(r.standings.size(), static_cast<std::size_t>(players));
    }
    // Every phone decides from its own copies: when they agree, exactly one phone says "You Win".
    if (named.size() == 1) {
      int winners = 0;
      for (int i = 0; i < players; ++i) winners += s->Report(i).result == "You Win";
      EXPECT_EQ(winners, 1);
    }
  }
}

TEST(OnlineRace, EachPhoneMakesItsOwnBikeFromItsPaintAtTheSlotOfItsPlace) {
  auto s = Gathered(4);  // phone i chose paint i
  ASSERT_TRUE(s->StepUntil([&] {
    for (int i = 0; i < 4; ++i)
      if (s->world(i).FindObjectsOfType<bike::ZelvoTorvane>().size() != 4) return false;
    return true;
  }, 5 * kFramesPerSecond));
  for (int i = 0; i < 4; ++i) s->Step();
  // Indexed by place. Phone i chose paint i and has player number i, as checked below, so place
  // and paint number are the same here.
  const std::array<Color, 5> paints = {Color{0.92f, 0.93f, 0.95f, 1}, Color{0.08f, 0.16f, 0.45f, 1},
                                       Color{0.78f, 0.1f, 0.08f, 1}, Color{0.93f, 0.86f, 0.1f, 1},
                                       Color{0.07f, 0.07f, 0.08f, 1}};
  for (int i = 0; i < 4; ++i) {
    World& w = s->world(i);
    EXPECT_EQ(s->client(i).PlayerNumber(s->client(i).localActor()), i);
    for (int place = 0; place < 4; ++place) {
      GameObject* bike = w.Find(online::kBikeNames[static_cast<std::size_t>(place)]);
      ASSERT_NE(bike, nullptr) << "phone " << i + 1 << " place " << place;
      // Still held by the countdown, so still where it was made.
      const Vector3 at = bike->transform().position();
      const Vector3 slot = online::GameM::kSlots[static_cast<std::size_t>(place)];
      // Only x and z are compared with the slot, with 0.3 of play; the height is left out.
      EXPECT_NEAR(at.x, slot.x, 0.3f);
      EXPECT_NEAR(at.z, slot.z, 0.3f);
      // The body's name depends on who is looking: on phone 2 the bike at place 1 has the followed
      // name, while those at places 0, 2 and 3 have the rival name.
      Transform* body = bike->transform().Find(place == i ? online::kFollowedBody : online::kRivalBody);
      ASSERT_NE(body, nullptr) << "phone " << i + 1 << " place " << place;
      auto* renderer = body->gameObject().GetComponent<MeshRenderer>();
      ASSERT_NE(renderer, nullptr);
      EXPECT_EQ(renderer->material().color(), paints[static_cast<std::size_t>(place)]) << "the paint of its player";
    }
  }
}

TEST(OnlineRace, EveryPhonesCamerasFollowItsOwnBike) {
  auto s = Gathered(4);
  ASSERT_TRUE(s->StepUntil([&] {
    for (int i = 0; i < 4; ++i)
      if (s->world(i).FindObjectsOfType<bike::ZelvoTorvane>().size() != 4) return false;
    return true;
  }, 5 * kFramesPerSecond));
  for (int k = 0; k < 3; ++k) s->Step();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("phone " + std::to_string(i + 1));
    World& w = s->world(i);
    int followed = 0;
    // The world's list can still hold objects that are already destroyed, so these are left out of
    // the count.
    for (const auto& object : w.objects()) followed += !object->destroyed() && object->name == online::kFollowedBody;
    EXPECT_EQ(followed, 1) << "one object answers to the cameras' name";
    auto cameras = w.FindObjectsOfType<presentation::ZelvoSmoothFollow>();
    ASSERT_FALSE(cameras.empty());
    for (auto* camera : cameras) {
      ASSERT_TRUE(camera->target);
      // The target is a part of a bike, so the controller that knows its owner is looked up among
      // the parents.
      auto* bike = camera->target->gameObject().GetComponentInParent<bike::ZelvoTorvane>();
      ASSERT_NE(bike, nullptr);
      EXPECT_TRUE(bike->isMine()) << "the chase camera follows " << bike->gameObject().name;
    }
  }
}

TEST(OnlineRace, AfterTheFirstPlayerLeftTheLowestActorLeftTakesTheFirstSlot) {
  auto s = Gathered(3, 21);
  ASSERT_TRUE(UntilGo(*s));
  s->Disconnect(0);  // actor 1 goes; actors 2 and 3 stay
  // Waits until phone 2 has both heard of the departure and become master, since the place of its
  // next bike depends on the player list it holds.
  ASSERT_TRUE(s->StepUntil([&] { return s->client(1).PlayerList().size() == 2 && s->client(1).isMasterClient(); },
                           20 * kFramesPerSecond));
  World& w = s->world(1);
  auto ownBike = [&]() -> bike::ZelvoTorvane* {
    for (auto* bike : w.FindObjectsOfType<bike::ZelvoTorvane>())
      if (bike->isMine()) return bike;
    return nullptr;
  };
  // A Ref turns false once its bike is destroyed, which a plain pointer could not tell. The wait
  // below uses this to know the new bike from the old one.
  Ref<bike::ZelvoTorvane> before(ownBike());
  ASSERT_TRUE(before);
  // Loads the online race scene again, which destroys the old bike and makes a new one from the
  // player list as it is now.
  w.FindObjectOfType<race::wjsl>()->cx();
  ASSERT_TRUE(s->StepUntil([&] { return !before && ownBike(); }, 5 * kFramesPerSecond));
  const Vector3 at = ownBike()->transform().position();
  // Phone 2 held place 1 while actor 1 was there. With actors 2 and 3 left, actor 2 is the lowest
  // and moves to place 0.
  EXPECT_NEAR(at.x, online::GameM::kSlots[0].x, 0.3f) << "place 0, no gap before it";
  EXPECT_NEAR(at.z, online::GameM::kSlots[0].z, 0.3f);
}

TEST(OnlineRace, APaintOutOfRangeMakesNoBikeAndEveryPhoneStaysLockedAtFive) {
  OnlineOptions options;
  options.players = 2;
  options.seed = 3;
  OnlineSession s(options, game::PhoneOptions{});
  // Valid paints are 0 to 4, so 5 is the first one out of range. It is stored before gathering
  // because the bike is made from it when the race scene starts.
  s.world(1).prefs().SetInt("y", 5);
  std::string why;
  ASSERT_TRUE(s.GatherAndStart(why)) << why;
  // 400 steps are 8 s, long enough for a running countdown to have left "5". With one bike for two
  // players the count stays at 1 and does not start it.
  for (int k = 0; k < 8 * kFramesPerSecond; ++k) s.Step();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.world(i).FindObjectsOfType<bike::ZelvoTorvane>().size(), 1u) << "only phone 1's bike exists";
    EXPECT_EQ(TextOf(s.world(i), "Text (2)"), "5");
    EXPECT_TRUE(s.world(i).Find("Image")->GetComponent<frontend::kz1>()->sl);
  }
}

TEST(OnlineRace, ALonePlayerRidesAgainstTheComputerToAResult) {
  auto s = Gathered(1);
  // A room of one gets the scene with build index 2; the online race scene has index 1.
  EXPECT_EQ(s->world(0).sceneBuildIndex(), 2);
  ASSERT_TRUE(s->Race());
  const std::string result = s->Report(0).result;
  // Who wins is left open, but the race has to be decided: "Nobody Wins" would fail here.
  EXPECT_TRUE(result == "You Win" || result == "Ai Win") << result;
}

TEST(OnlineRace, ALonePlayerInTheOnlineSceneCountsDownOnItsOwnPhoneAndNamesItsBike) {
  auto s = Gathered(1);
  World& w = s->world(0);
  // The online race scene, as the respawn volumes' button loads it, with one player counted.
  ASSERT_TRUE(s->StepUntil([&] { return w.FindObjectOfType<race::wjsl>() != nullptr; }, 200));
  w.FindObjectOfType<race::wjsl>()->cx();
  ASSERT_TRUE(s->StepUntil([&] { return w.sceneBuildIndex() == 1; }, 200));
  ASSERT_TRUE(UntilGo(*s));
  ASSERT_NE(w.Find("ZelvoPolice Bike"), nullptr);
  // With one player the first bike already completes the count, and the only phone is the master,
  // so its own copy runs the countdown.
  EXPECT_TRUE(w.Find("ZelvoPolice Bike")->GetComponent<online::sjtb>()->countingDown());
  // The scene was loaded by the respawn button and not through the lobby, and the phone must still
  // be in its room.
  EXPECT_EQ(s->client(0).stateName(), "Joined");
}

TEST(OnlineRace, TheMastersCopyThatCompletesTheCountRunsTheCountdownAndStrayStepsAreIgnored) {
  auto s = Gathered(3);
  // Every copy has started on every phone before the first step can come.
  ASSERT_TRUE(s->StepUntil([&] {
    for (int i = 0; i < 3; ++i)
      if (s->world(i).FindObjectsOfType<online::sjtb>().size() != 3) return false;
    return true;
  }, 5 * kFramesPerSecond));
  // The wait shows only that the copies exist; one more step gives the last of them a frame for
  // its start.
  s->Step();
  for (int i = 0; i < 3; ++i) {
    World& w = s->world(i);
    // Each phone keeps its own count, raised by every copy that starts on it: three bikes on each
    // of three phones give 3 on each, not 9 in all.
    EXPECT_EQ(w.Find("Plane")->GetComponent<race::gk>()->l, 3) << "each copy counted itself in";
    int counting = 0;
    for (auto* start : w.FindObjectsOfType<online::sjtb>()) counting += start->countingDown();
    EXPECT_EQ(counting, i == 0 ? 1 : 0) << "phone " << i + 1;
    EXPECT_TRUE(w.Find("Image")->GetComponent<frontend::kz1>()->sl) << "locked until Go";
    EXPECT_TRUE(w.Find("Text (1)")->GetComponent<race::sj>()->b) << "frozen until Go";
  }
  // A player who is not the master sends "Go" early: nobody takes it.
  World& second = s->world(1);
  // Only the player's own copy sends the call, from a phone that is not the master, so the
  // receivers have to turn it down because of its sender.
  for (auto* start : second.FindObjectsOfType<online::sjtb>())
    if (start->isMine()) start->networkView()->Call("s1", 0.0f);
  // Ten steps are 0.2 s: time for the call to arrive, but far too short for the real countdown to
  // reach "Go" by itself.
  for (int k = 0; k < 10; ++k) s->Step();
  for (int i = 0; i < 3; ++i) EXPECT_NE(TextOf(s->world(i), "Text (2)"), "Go") << "phone " << i + 1;
  ASSERT_TRUE(UntilGo(*s));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(s->world(i).Find("Image")->GetComponent<frontend::kz1>()->sl);
    EXPECT_FALSE(s->world(i).Find("Text (1)")->GetComponent<race::sj>()->b);
  }
  // A bike that starts after the count has passed the player count starts no second countdown.
  World& master = s->world(0);
  // A fourth bike in a room of three raises the count from 3 to 4. The countdown starts when the
  // count equals the player count, so going past it must not start another.
  GameObject* late = s->client(0).Instantiate(online::kBikeTemplates[4], {40, 21, 1950}, {});
  ASSERT_NE(late, nullptr);
  s->Step();
  s->Step();
  EXPECT_FALSE(late->GetComponent<online::sjtb>()->countingDown());
  EXPECT_EQ(master.Find("Plane")->GetComponent<race::gk>()->l, 4);
}

TEST(OnlineRace, TheFirstCrossingDecidesEachPhoneAndLaterOnesOrATimeOutChangeNothing) {
  auto s = Gathered(3);
  ASSERT_TRUE(UntilGo(*s));
  for (int k = 0; k < kFramesPerSecond; ++k) s->Step();
  World& a = s->world(0);
  World& b = s->world(1);
  World& c = s->world(2);
  // Phone 1 sees Rider2's bike cross first, then its own.
  auto* finishA = a.FindObjectOfType<online::wjyl>();
  // Called directly so that the order of crossings is fixed. Bikes are named by place:
  // "ZelvoPolice Bike" is Rider1's and "ZelvoPolice Bike1" is Rider2's, so this one is a rival on
  // phone 1.
  finishA->Crossed(*Collider(a, "ZelvoPolice Bike1"));
  EXPECT_EQ(TextOf(a, "Result"), "Rider2 Win");
  EXPECT_EQ(TextOf(a, "Result Line"), "You Lost");
  EXPECT_TRUE(finishA->w);
  // The three order lines joined into one string, compared again after 20 more steps at the end of
  // the test.
  const std::string frozen = TextOf(a, "Text (4)") + TextOf(a, "Text (5)") + TextOf(a, "Text (6)");
  finishA->Crossed(*Collider(a, "ZelvoPolice Bike"));
  EXPECT_EQ(TextOf(a, "Result"), "Rider2 Win") << "the second crossing changes nothing";
  EXPECT_TRUE(a.Find("Image")->GetComponent<frontend::kz1>()->sl);
  EXPECT_TRUE(a.Find("Text (1)")->GetComponent<race::sj>()->b);
  // Phone 2 sees its own bike first; its second line stays as it was.
  b.Find("Result Line")->GetComponent<Text>()->text = "before";
  // The same bike that was a rival on phone 1 is phone 2's own, so this crossing gives "You Win"
  // here.
  b.FindObjectOfType<online::wjyl>()->Crossed(*Collider(b, "ZelvoPolice Bike1"));
  EXPECT_EQ(TextOf(b, "Result"), "You Win");
  EXPECT_EQ(TextOf(b, "Result Line"), "before");
  // Phone 3's respawn volume empties the losers' line; an untagged collider is no bike.
  auto* finishC = c.FindObjectOfType<online::wjyl>();
  finishC->s->m = true;
  GameObject* body = Collider(c, "ZelvoPolice Bike");
  body->tag = "Untagged";
  finishC->Crossed(*body);
  // The flag w marks the race as decided. It must stay false here, or the same collider could not
  // decide the race once its tag is back.
  EXPECT_FALSE(finishC->w);
  body->tag = "Player";
  finishC->Crossed(*body);
  EXPECT_EQ(TextOf(c, "Result"), "Rider1 Win");
  EXPECT_EQ(TextOf(c, "Result Line"), "");
  for (int k = 0; k < 20; ++k) s->Step();
  EXPECT_EQ(TextOf(a, "Text (4)") + TextOf(a, "Text (5)") + TextOf(a, "Text (6)"), frozen)
      << "the order freezes once the race is decided";
}

TEST(OnlineRace, WhenTheClockRunsOutNobodyWinsAndLaterCrossingsAreIgnored) {
  auto s = Gathered(2);
  ASSERT_TRUE(UntilGo(*s));
  World& a = s->world(0);
  auto* finish = a.FindObjectOfType<online::wjyl>();
  // The clock is set to 0 with no step before the crossing, so the result text is still empty. The
  // crossing must be refused because of the clock's value and not because a result is already
  // shown.
  a.Find("Text (1)")->GetComponent<race::sj>()->t = 0;
  finish->Crossed(*Collider(a, "ZelvoPolice Bike"));
  EXPECT_FALSE(finish->w) << "a crossing after the clock reached 0 is ignored";
  EXPECT_EQ(TextOf(a, "Result"), "");
  s->Step();
  s->Step();
  EXPECT_EQ(TextOf(a, "Result"), "Nobody Wins");
  EXPECT_TRUE(a.Find("Image")->GetComponent<frontend::kz1>()->sl);
  // The order goes on: slot values keep being read from the moving bikes.
  const float before = finish->d;
  for (int k = 0; k < kFramesPerSecond; ++k) s->Step();
  // Unlike a race decided by a crossing, one ended by the clock does not freeze the order.
  EXPECT_NE(finish->d, before);
  // The race screen's restart button rides the online race again.
  Transform* restart = a.Find("Canvas")->transform().Find("Image/Buttons/Restart");
  ASSERT_NE(restart, nullptr);
  restart->gameObject().GetComponent<Button>()->Click();
  // The finish is looked up anew at each step because the restart replaces the scene's objects;
  // the pointer taken before it must not be used from here on.
  ASSERT_TRUE(s->StepUntil([&] { return !a.FindObjectOfType<online::wjyl>()->w && TextOf(a, "Result").empty(); }, 100));
  EXPECT_EQ(a.sceneBuildIndex(), 1);
  EXPECT_TRUE(s->StepUntil([&] { return TextOf(a, "Text (2)") == "5"; }, 50)) << "its new bike waits for the start";
}

TEST(OnlineRace, APhoneThatLeavesMidRaceLeavesTheOthersRacingWithItsSlotFrozen) {
  auto s = Gathered(3, 7);
  ASSERT_TRUE(UntilGo(*s));
  // Five seconds of riding give the third bike some progress, so that a frozen slot can be told
  // from one that was reset.
  for (int k = 0; k < 5 * kFramesPerSecond; ++k) s->Step();
  s->Disconnect(2);
  // The server tells the others; the phone's bike leaves their scenes.
  ASSERT_TRUE(s->StepUntil([&] {
    return s->client(0).PlayerList().size() == 2 && s->client(1).PlayerList().size() == 2 &&
           !s->world(0).Find("ZelvoPolice Bike2") && !s->world(1).Find("ZelvoPolice Bike2");
  }, 20 * kFramesPerSecond));
  std::vector<std::pair<int, float>> frozen;
  for (int i = 0; i < 2; ++i) {
    auto* finish = s->world(i).FindObjectOfType<online::wjyl>();
    // lb2 and d2 belong to the third slot, Rider3's. Each phone's values are kept apart because
    // each measures its own copy of the bike and may have stopped at a different point.
    frozen.emplace_back(finish->lb2, finish->d2);
    EXPECT_GT(finish->lb2, 1) << "the slot kept the progress it had";
    EXPECT_EQ(finish->m2, "Rider3");
  }
  ASSERT_TRUE(s->Race());
  for (int i = 0; i < 2; ++i) {
    World& w = s->world(i);
    auto* finish = w.FindObjectOfType<online::wjyl>();
    // Compared exactly, after the whole race: a single later write to the slot would show.
    EXPECT_EQ(finish->lb2, frozen[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(finish->d2, frozen[static_cast<std::size_t>(i)].second);
    EXPECT_NE(s->Report(i).result, "");
    ASSERT_EQ(s->Report(i).standings.size(), 3u);
    // The remaining bikes keep the names they were given for three players.
    EXPECT_NE(w.Find("ZelvoPolice Bike"), nullptr);
    EXPECT_NE(w.Find("ZelvoPolice Bike1"), nullptr);
    bool rider3Listed = false;
    // Searches all lines, because the place at which the frozen slot ends up depends on how the
    // others ride.
    for (const auto& line : s->Report(i).standings) rider3Listed = rider3Listed || line.find("Rider3") != std::string::npos;
    EXPECT_TRUE(rider3Listed) << "the frozen slot stays in the order";
  }
}

TEST(OnlineRace, APlayerLeavingDuringTheCountdownLeavesTheOthersToReachGo) {
  enum class Leaver { Master, CountingCopysOwner };
  struct Case {
    const char* name;
    Leaver leaver;
    bool vanish;  // gone without a word, rather than leaving the room
  } cases[] = {
      {"the master leaves", Leaver::Master, false},
      {"the master's phone vanishes", Leaver::Master, true},
      {"the player whose copy counts leaves", Leaver::CountingCopysOwner, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case its own seed: 30 when the master leaves, 35 when it vanishes, 31 when the
    // counting copy's owner leaves.
    auto s = Gathered(3, 30 + static_cast<std::uint64_t>(c.leaver) + (c.vanish ? 5 : 0));
    int master = -1;
    for (int i = 0; i < 3; ++i)
      if (s->client(i).isMasterClient()) master = i;
    ASSERT_GE(master, 0);
    // The first step has reached every phone: the count is under way.
    ASSERT_TRUE(s->StepUntil([&] {
      for (int i = 0; i < 3; ++i)
        if (TextOf(s->world(i), "Text (2)") != "4") return false;
      return true;
    }, 5 * kFramesPerSecond));
    int leaver = master;
    if (c.leaver == Leaver::CountingCopysOwner)
      for (auto* start : s->world(master).FindObjectsOfType<online::sjtb>())
        if (start->countingDown())
          for (int i = 0; i < 3; ++i)
            if (s->client(i).localActor() == start->networkView()->ownerActor()) leaver = i;
    if (c.vanish) s->Abandon(leaver);
    else s->Disconnect(leaver);
    // A vanished phone is noticed after the relay's time-out, in wall time; from then on (at once
    // for one that leaves), the remaining steps of at most four and about one more.
    ASSERT_TRUE(s->StepUntil([&] {
      for (int i = 0; i < 3; ++i)
        if (i != leaver && s->client(i).isMasterClient()) return true;
      return false;
    }, 300 * kFramesPerSecond));
    // From "4" the steps left are 3, 2, 1 and Go. Four seconds and one to spare make 250 steps, so
    // a new master has to go on with the count and has little time to begin again at 5.
    const int bound = 5 * kFramesPerSecond;
    EXPECT_TRUE(s->StepUntil([&] {
      for (int i = 0; i < 3; ++i)
        if (i != leaver && TextOf(s->world(i), "Text (2)") != "Go") return false;
      return true;
    }, bound)) << "phone texts: " << TextOf(s->world((leaver + 1) % 3), "Text (2)") << ", "
               << TextOf(s->world((leaver + 2) % 3), "Text (2)");
    for (int i = 0; i < 3; ++i)
      if (i != leaver) {
        auto* stick = s->world(i).Find("Image")->GetComponent<frontend::kz1>();
        EXPECT_FALSE(stick->sl) << "phone " << i + 1 << " has its inputs back";
      }
  }
}

TEST(OnlineRace, APhoneThatVanishesMidRaceLeavesTheOthersRacingToAResult) {
  auto s = Gathered(3, 8);
  ASSERT_TRUE(UntilGo(*s));
  for (int k = 0; k < 5 * kFramesPerSecond; ++k) s->Step();
  s->Abandon(1);
  // The room keeps the vanished player's slot for its time-to-live; the race goes on without it.
  ASSERT_TRUE(s->Race());
  // Only the two phones that stayed are asked; the abandoned one is not expected to have a result.
  for (int i : {0, 2}) EXPECT_NE(s->Report(i).result, "");
}

TEST(OnlineRace, AServerThatStopsDuringTheCountdownEndsTheRaceOnEveryPhoneWithNoDigitLeft) {
  online::OnlineSettings deployed;
  online::LoadOnlineSettings(std::filesystem::path(MOTO_CONTENT_DIR) / "settings" / "online.json", deployed);
  // The test makes the relay itself so that it can stop it in mid-race. It is given the
  // application id from the deployed settings, and options.server leads the session to it.
  auto relay = std::make_unique<net::LocalRelay>(std::vector<std::string>{deployed.applicationId});
  ASSERT_TRUE(relay->running()) << relay->error();
  OnlineOptions options;
  options.players = 2;
  options.server = relay->address();
  OnlineSession s(options, game::PhoneOptions{});
  std::string why;
  ASSERT_TRUE(s.GatherAndStart(why)) << why;
  // Both phones must show "3" in the same step, so the server goes away while a digit is on each
  // screen.
  ASSERT_TRUE(s.StepUntil([&] { return TextOf(s.world(0), "Text (2)") == "3" && TextOf(s.world(1), "Text (2)") == "3"; },
                          5 * kFramesPerSecond));
  relay.reset();  // says goodbye to every phone as it stops
  EXPECT_TRUE(s.StepUntil([&] { return TextOf(s.world(0), "Result") == "Connection lost" &&
                                       TextOf(s.world(1), "Result") == "Connection lost"; },
                          10 * kFramesPerSecond));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextOf(s.world(i), "Text (2)"), "");
    EXPECT_NE(TextOf(s.world(i), "Result Line"), "") << "the reason is on the second line";
  }
}

}  // namespace
}  // namespace moto::apps
