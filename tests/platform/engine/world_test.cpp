/*
 * Runs a World frame by frame with small components that record what is called on them, and
 * compares the record with the order and timing the World must keep. The tests cover the phases of
 * a frame, fixed steps, coroutines, deferred destruction, the separation of two worlds, activation
 * through the hierarchy and the reuse of coroutine frames. Most of them build objects in code,
 * call Frame with a chosen step and then look at a log or a counter. Logs that hooks write to are
 * declared before the World, because its teardown still calls hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/world.h"
#include "world_probe.h"

namespace moto {
namespace {

using test::Calls;
using test::Probe;
using test::ProbeModule;
using test::WorldTest;

TEST_F(WorldTest, OneFrameRunsThePhasesInOrder) {
  Calls calls;  // outlives the world, whose teardown still reports
  World world(registry, content.Settings());
  world.SetPhysics(std::make_unique<ProbeModule>(calls, "physics"));
  world.SetNetwork(std::make_unique<ProbeModule>(calls, "net"));
  auto& probe = world.CreateObject("probe").AddComponent<Probe>();
  probe.calls = &calls;
  // The log is passed as a parameter, not captured: this closure is a temporary that is gone after
  // the statement, while the coroutine's frame keeps its parameters until the routine ends. A
  // capture would dangle at the first resume.
  probe.StartCoroutine([](Calls& c) -> Routine {
    co_await NextFrame();
    c.push_back("routine.NextFrame");
    co_await EndOfFrame();
    c.push_back("routine.EndOfFrame");
  }(calls));
  calls.clear();  // Awake and OnEnable ran when the component was added

  world.Frame(0.02f);
  // A frame of 0.02 is exactly one fixed step, so each fixed phase appears once. The NextFrame
  // wait resumes after Update, and EndOfFrame after LateUpdate but before the network's FrameEnd.
  const Calls expected{"net.FrameBegin", "Start",      "FixedUpdate",       "physics.FixedStep",
                       "physics.Callbacks", "Update",  "routine.NextFrame", "OnAnimatorIK",
                       "LateUpdate",        "routine.EndOfFrame", "net.FrameEnd"};
  EXPECT_EQ(calls, expected);
}

TEST_F(WorldTest, ComponentsMadeOrWokenLaterStartAtTheNextFrameAndRunInCreationOrder) {
  Calls calls;
  World world(registry, content.Settings());
  // Label and log are set only after AddComponent returns, so hooks that run while the component
  // is added are not recorded.
  auto probe = [&](GameObject& o, const char* label) -> Probe& {
    auto& p = o.AddComponent<Probe>();
    p.label = label;
    p.calls = &calls;
    return p;
  };
  Probe& a = probe(world.CreateObject("a"), "a.");
  GameObject& sleeper = world.CreateObject("b");
  sleeper.SetActive(false);
  probe(sleeper, "b.");
  Probe* c = nullptr;
  a.duringUpdate = [&] {
    // The test on c makes the object once; without it every later Update of a would add another.
    if (!c) c = &probe(world.CreateObject("c"), "c.");
  };
  calls.clear();

  // c is made in a's Update and takes no part in the rest of the frame.
  world.Frame(0.02f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(calls, (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.OnAnimatorIK", "a.LateUpdate"}));
  // b, made before c but woken after it, still comes before it in every phase.
  sleeper.SetActive(true);
  // Drops whatever waking b recorded, so only the calls of the next frame are compared.
  calls.clear();
  world.Frame(0.02f);
  EXPECT_EQ(calls, (Calls{"b.Start", "c.Start", "a.FixedUpdate", "b.FixedUpdate", "c.FixedUpdate", "a.Update",
                          "b.Update", "c.Update", "a.OnAnimatorIK", "b.OnAnimatorIK", "c.OnAnimatorIK",
                          "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"}));
  // A component added to a running object starts at the next frame too; a removed one is gone.
  world.Destroy(&a.gameObject());
  probe(sleeper, "b2.");
  calls.clear();
  world.Frame(0.02f);
  // Destroying a takes it out of every phase at once, yet its OnDisable and OnDestroy come only at
  // the end of the frame. b2 runs after c although it sits on b's object, since the order is that
  // of the components' creation.
  EXPECT_EQ(calls, (Calls{"b2.Start", "b.FixedUpdate", "c.FixedUpdate", "b2.FixedUpdate", "b.Update", "c.Update",
                          "b2.Update", "b.OnAnimatorIK", "c.OnAnimatorIK", "b2.OnAnimatorIK", "b.LateUpdate",
                          "c.LateUpdate", "b2.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(WorldTest, FixedStepsCatchUpOnAccumulatedTime) {
  Calls calls;  // outlives the world, whose teardown still reports
  World world(registry, content.Settings());
  world.CreateObject("p").AddComponent<Probe>().calls = &calls;
  auto fixedSteps = [&] { return std::count(calls.begin(), calls.end(), "FixedUpdate"); };
  world.Frame(0.01f);
  // The step is 0.02, so 0.01 of game time is not enough for one; the next 0.01 completes it.
  EXPECT_EQ(fixedSteps(), 0);
  world.Frame(0.01f);
  EXPECT_EQ(fixedSteps(), 1);
  world.Frame(0.05f);  // 0.05 + leftover: two more steps, 0.01 left
  EXPECT_EQ(fixedSteps(), 3);
  world.Frame(10.0f);  // one long frame is capped, not a spiral of steps
  // Without the cap, 10 s would be 10 / 0.02 = 500 steps. The bound allows 17 more after the first
  // 3.
  EXPECT_LE(fixedSteps(), 3 + 17);
}

TEST_F(WorldTest, RoutinesRunTheirFirstStageAtOnceAndWaitGameTime) {
  World world(registry, content.Settings());
  auto& probe = world.CreateObject("p").AddComponent<Probe>();
  std::vector<std::pair<std::string, double>> log;
  // Captures live in the closure and not in the coroutine's frame, so the lambda is a named local
  // that is still there whenever the routine resumes.
  auto routine = [&]() -> Routine {
    log.push_back({"first", world.time().time()});
    co_await Seconds(1);
    log.push_back({"after 1 s", world.time().time()});
    co_await Seconds(0.5f);
    log.push_back({"after 1.5 s", world.time().time()});
  };
  probe.StartCoroutine(routine());
  ASSERT_EQ(log.size(), 1u);  // before any frame
  for (int i = 0; i < 100; ++i) world.Frame(0.02f);
  ASSERT_EQ(log.size(), 3u);
  // The 100 frames make 2 s, enough for both waits. Each wait may end up to one 0.02 frame late,
  // so the tolerance is one frame for the first and two for the second, plus a little for
  // rounding.
  EXPECT_NEAR(log[1].second, 1.0, 0.021);
  EXPECT_NEAR(log[2].second, 1.5, 0.041);

  // Paused game time holds a waiting routine.
  log.clear();
  probe.StartCoroutine(routine());
  world.time().timeScale = 0;
  for (int i = 0; i < 100; ++i) world.Frame(0.02f);
  // The one entry is the first stage, which ran inside StartCoroutine; at time scale 0 the
  // one-second wait never gets nearer its end.
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(WorldTest, ATimedWaitEndsOnTheFrameThatReachesItsTime) {
  struct Case {
    float frame;
    float wait;
    int frames;  // the frame whose game time reaches the wait
  } cases[] = {{0.02f, 1, 50}, {0.02f, 0.1f, 5}, {1.0f / 60, 1, 60}, {0.1f, 0.3f, 3}, {0.02f, 0.03f, 2}};
  // A wait of 0.03 at 0.02 a frame ends on frame 2, when 0.04 has passed. Steps such as 0.02 and
  // 1/60 have no exact float value, so a sum may fall a hair short of the wait, and that must not
  // cost an extra frame.
  for (const auto& c : cases) {
    World world(registry, content.Settings());
    auto& probe = world.CreateObject("p").AddComponent<Probe>();
    int woke = -1, frame = 0;
    auto routine = [&]() -> Routine {
      co_await Seconds(c.wait);
      woke = frame;
    };
    probe.StartCoroutine(routine());
    // The limit of 1000 frames turns a routine that never wakes into a failed comparison instead
    // of an endless loop.
    while (woke < 0 && frame < 1000) {
      ++frame;
      world.Frame(c.frame);
    }
    EXPECT_EQ(woke, c.frames) << c.wait << " s at " << c.frame << " s frames";
  }
}

TEST_F(WorldTest, RoutinesStopWhenTheirOwnerStopsThemOrGoes) {
  World world(registry, content.Settings());
  GameObject& object = world.CreateObject("p");
  auto& probe = object.AddComponent<Probe>();
  int ticks = 0;
  auto counter = [&]() -> Routine {
    for (;;) {
      ++ticks;
      co_await NextFrame();
    }
  };
  RoutineHandle h = probe.StartCoroutine(counter());
  world.Frame(0.02f);
  world.Frame(0.02f);
  // The counter ticks once inside StartCoroutine and once in each of the two frames: 1 + 2 = 3.
  EXPECT_EQ(ticks, 3);
  probe.StopCoroutine(h);
  world.Frame(0.02f);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(world.routines().Running(h));

  probe.StartCoroutine(counter());
  world.Destroy(&object);
  world.Frame(0.02f);  // removed at the end of this frame, after its last tick
  const int atRemoval = ticks;
  world.Frame(0.02f);
  EXPECT_EQ(ticks, atRemoval);
  EXPECT_EQ(world.routines().count(), 0u);
}

TEST_F(WorldTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  Calls calls;  // outlives the world, whose teardown still reports
  World world(registry, content.Settings());
  GameObject& parent = world.CreateObject("parent");
  GameObject& child = world.CreateObject("child", &parent.transform());
  Ref<GameObject> childRef(&child);
  child.AddComponent<Probe>().calls = &calls;
  world.Frame(0.02f);
  world.Destroy(&parent);
  EXPECT_TRUE(childRef);  // still there for the rest of the frame
  // Find skips the child as soon as its parent is marked, although the object itself lives until
  // the frame ends and the reference still holds.
  EXPECT_EQ(world.Find("child"), nullptr);
  world.Frame(0.02f);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(calls.back(), "OnDestroy");
  EXPECT_TRUE(world.objects().empty());
}

TEST_F(WorldTest, TwoWorldsShareNothing) {
  content.Scene("S", R"({"objects": [{"name": "Plane", "components": [{"type": "Probe", "count": 1}]}]})");
  World a(registry, content.Settings(7));
  World b(registry, content.Settings(7));
  a.LoadSceneNow("S");
  b.LoadSceneNow("S");
  a.Find("Plane")->GetComponent<Probe>()->count = 5;
  a.prefs().SetInt("y", 3);
  a.log().Info("only in a");
  a.time().timeScale = 0.5f;
  a.Frame(0.02f);
  b.Frame(0.02f);
  EXPECT_EQ(b.Find("Plane")->GetComponent<Probe>()->count, 1);
  EXPECT_EQ(b.prefs().GetInt("y"), 0);
  EXPECT_FALSE(b.log().Contains("only in a"));
  // At half speed a's clock moves 0.01 in the frame in which b's moves 0.02.
  EXPECT_NE(a.time().time(), b.time().time());
  // Same seed, same draws; drawing in one leaves the other's sequence alone.
  const float first = a.random().value();
  a.random().value();
  EXPECT_EQ(b.random().value(), first);
}


}  // namespace
}  // namespace moto

namespace moto {
namespace {

// Counts its updates, which shows whether its object took part in a frame.
class Counter : public Component {
 public:
  MOTO_COMPONENT(Counter)
  void Update() override { ++updates; }
  int updates = 0;
};

TEST(WorldActivation, AChildFollowsItsParentsActivationWhereverItIsMoved) {
  ComponentRegistry registry;
  // The registry stays empty: AddComponent takes the type directly, so nothing here is looked up
  // by name.
  World world(registry, WorldSettings{});
  GameObject& off = world.CreateObject("off");
  GameObject& on = world.CreateObject("on");
  GameObject& child = world.CreateObject("child", &on.transform());
  auto& counter = child.AddComponent<Counter>();
  off.SetActive(false);
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 1);

  child.transform().SetParent(&off.transform());  // now under an inactive parent
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 1);
  EXPECT_FALSE(child.activeInHierarchy());
  // The child was never switched off itself; an inactive parent is enough to hide it from Find.
  EXPECT_EQ(world.Find("child"), nullptr);

  off.SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 2);
  on.SetActive(false);  // the old parent no longer matters
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 3);
}

// Writes "+name" or "-name" when it is enabled or disabled, so the log shows the order in which
// the World switches a subtree.
class Switch : public Component {
 public:
  MOTO_COMPONENT(Switch)
  void OnEnable() override { Note("+"); }
  void OnDisable() override { Note("-"); }
  void Note(const char* change) {
    if (log) log->push_back(change + gameObject().name);  // no log yet while it is being added
  }
  std::vector<std::string>* log = nullptr;
};

TEST(WorldActivation, AWholeLargeSubtreeSwitchesBreadthFirstButForItsOwnInactiveBranches) {
  std::vector<std::string> log;  // outlives the World, whose end disables everything
  ComponentRegistry registry;
  World world(registry, WorldSettings{});
  auto make = [&](const std::string& name, GameObject* parent) -> GameObject& {
    GameObject& o = world.CreateObject(name, parent ? &parent->transform() : nullptr);
    o.AddComponent<Switch>().log = &log;
    return o;
  };
  // 1 + 12 + 144 objects: more than a walk keeps on the stack.
  GameObject& root = make("r", nullptr);
  // Breadth first means the root, then its children, then all grandchildren, so the last are
  // gathered apart and appended after the loop. Without c5 and its 12 children that is 1 + 11 +
  // 132 = 144 entries.
  std::vector<std::string> expected{"-r"}, grandchildren;
  for (int i = 0; i < 12; ++i) {
    GameObject& child = make("c" + std::to_string(i), &root);
    for (int j = 0; j < 12; ++j) make("g" + std::to_string(i) + "." + std::to_string(j), &child);
    if (i == 5) {
      child.SetActive(false);  // it and its branch stay out of what follows
      continue;
    }
    expected.push_back("-c" + std::to_string(i));
    for (int j = 0; j < 12; ++j) grandchildren.push_back("-g" + std::to_string(i) + "." + std::to_string(j));
  }
  expected.insert(expected.end(), grandchildren.begin(), grandchildren.end());
  // Switching c5 off while building already wrote to the log, so it is emptied before the root is
  // switched.
  log.clear();

  root.SetActive(false);
  EXPECT_EQ(log, expected);
  log.clear();
  root.SetActive(true);
  world.Frame(0.02f);
  // Only the number of entries is compared on the way back, not their order. The count of "+g5.0"
  // shows that waking the root leaves the branch of c5 off.
  EXPECT_EQ(log.size(), expected.size());
  EXPECT_EQ(std::count(log.begin(), log.end(), "+g5.0"), 0);
}

}  // namespace
}  // namespace moto

namespace moto {
namespace {

class Checker : public Component {
 public:
  MOTO_COMPONENT(Checker)
  Routine Check(int& runs) {
    // Counted inside StartCoroutine, before the first wait; the second count follows 0.1 s later,
    // so a finished routine adds 2.
    ++runs;
    co_await Seconds(0.1f);
    ++runs;
  }
};

TEST(WorldRoutines, AComponentsRoutineStartedOverAndOverReusesOneFrame) {
  ComponentRegistry registry;
  World world(registry, WorldSettings{});
  auto& checker = world.CreateObject("c").AddComponent<Checker>();
  int runs = 0;
  for (int i = 0; i < 50; ++i) {
    checker.StartCoroutine(checker.Check(runs));
    // Ten frames of 0.02 are 0.2 s, longer than the 0.1 s wait, so each routine ends before the
    // next begins and its frame can be used again. 50 routines at 2 counts each make 100, from a
    // single heap allocation.
    for (int f = 0; f < 10; ++f) world.Frame(0.02f);
  }
  EXPECT_EQ(runs, 100);
  EXPECT_EQ(world.routines().pool().heapAllocations(), 1u);
}

TEST(WorldRoutines, FramesReservedByEachComponentAddUpAndLetThatManyRunAtOnce) {
  ComponentRegistry registry;
  World world(registry, WorldSettings{});
  RoutineFramePool& pool = world.routines().pool();
  auto& a = world.CreateObject("a").AddComponent<Checker>();
  auto& b = world.CreateObject("b").AddComponent<Checker>();
  int runs = 0;
  // Reserve calls the maker to get a routine of the right frame size, hence the lambda. The two
  // calls add up, 3 + 2 = 5, and do not replace each other.
  pool.Reserve(3, [&] { return a.Check(runs); });
  pool.Reserve(2, [&] { return b.Check(runs); });
  EXPECT_EQ(runs, 0);  // a reserving routine is made, never started
  EXPECT_EQ(pool.heapAllocations(), 5u);

  for (int i = 0; i < 3; ++i) a.StartCoroutine(a.Check(runs));
  for (int i = 0; i < 2; ++i) b.StartCoroutine(b.Check(runs));
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(pool.heapAllocations(), 5u);
  a.StartCoroutine(a.Check(runs));  // a sixth at once is beyond the reserve
  EXPECT_EQ(pool.heapAllocations(), 6u);
  for (int f = 0; f < 10; ++f) world.Frame(0.02f);
  // Six routines have run to their end, at 2 counts each.
  EXPECT_EQ(runs, 12);
}

}  // namespace
}  // namespace moto
