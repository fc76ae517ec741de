#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/content_error.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto {
namespace {

using Calls = std::vector<std::string>;

/// Records every hook in the order the World calls it.
class Probe : public Component {
 public:
  MOTO_COMPONENT(Probe)
  void Fields(FieldVisitor& v) override {
    v("label", label);
    v("other", other);
    v("count", count);
    v("gears", gears, {1, 10});
    v.Method("Poke", [this] { Record("Poke"); });
  }
  void Awake() override { Record("Awake"); }
  void OnEnable() override { Record("OnEnable"); }
  void Start() override { Record("Start"); }
  void FixedUpdate() override { Record("FixedUpdate"); }
  void Update() override {
    Record("Update");
    if (duringUpdate) duringUpdate();
  }
  void OnAnimatorIK(int) override { Record("OnAnimatorIK"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnDestroy() override { Record("OnDestroy"); }
  void Record(const std::string& what) {
    if (calls) calls->push_back(label + what);
  }

  std::string label;
  Ref<Probe> other;
  int count = 0;
  int gears = 1;
  Calls* calls = nullptr;
  std::function<void()> duringUpdate;
};

/// Stands in for the physics and network layers to show where the World calls its slots.
class ProbeModule : public WorldModule {
 public:
  explicit ProbeModule(Calls& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  void FrameBegin() override { calls_.push_back(name_ + ".FrameBegin"); }
  void FixedStep(float) override { calls_.push_back(name_ + ".FixedStep"); }
  void FixedStepCallbacks() override { calls_.push_back(name_ + ".Callbacks"); }
  void FrameEnd() override { calls_.push_back(name_ + ".FrameEnd"); }

 private:
  Calls& calls_;
  std::string name_;
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    RegisterEngineComponents(registry);
    registry.Register<Probe>();
    registry.RequireUniqueName("Only");
  }
  ComponentRegistry registry;
  test::TestContent content;
};

TEST_F(WorldTest, OneFrameRunsThePhasesInOrder) {
  Calls calls;  // outlives the world, whose teardown still reports
  World world(registry, content.Settings());
  world.SetPhysics(std::make_unique<ProbeModule>(calls, "physics"));
  world.SetNetwork(std::make_unique<ProbeModule>(calls, "net"));
  auto& probe = world.CreateObject("probe").AddComponent<Probe>();
  probe.calls = &calls;
  probe.StartCoroutine([](Calls& c) -> Routine {
    co_await NextFrame();
    c.push_back("routine.NextFrame");
    co_await EndOfFrame();
    c.push_back("routine.EndOfFrame");
  }(calls));
  calls.clear();  // Awake and OnEnable ran when the component was added

  world.Frame(0.02f);
  const Calls expected{"net.FrameBegin", "Start",      "FixedUpdate",       "physics.FixedStep",
                       "physics.Callbacks", "Update",  "routine.NextFrame", "OnAnimatorIK",
                       "LateUpdate",        "routine.EndOfFrame", "net.FrameEnd"};
  EXPECT_EQ(calls, expected);
}

TEST_F(WorldTest, ComponentsMadeOrWokenLaterStartAtTheNextFrameAndRunInCreationOrder) {
  Calls calls;
  World world(registry, content.Settings());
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
    if (!c) c = &probe(world.CreateObject("c"), "c.");
  };
  calls.clear();

  // c is made in a's Update and takes no part in the rest of the frame.
  world.Frame(0.02f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(calls, (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.OnAnimatorIK", "a.LateUpdate"}));
  // b, made before c but woken after it, still comes before it in every phase.
  sleeper.SetActive(true);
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
  EXPECT_EQ(fixedSteps(), 0);
  world.Frame(0.01f);
  EXPECT_EQ(fixedSteps(), 1);
  world.Frame(0.05f);  // 0.05 + leftover: two more steps, 0.01 left
  EXPECT_EQ(fixedSteps(), 3);
  world.Frame(10.0f);  // one long frame is capped, not a spiral of steps
  EXPECT_LE(fixedSteps(), 3 + 17);
}

TEST_F(WorldTest, RoutinesRunTheirFirstStageAtOnceAndWaitGameTime) {
  World world(registry, content.Settings());
  auto& probe = world.CreateObject("p").AddComponent<Probe>();
  std::vector<std::pair<std::string, double>> log;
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
  EXPECT_NEAR(log[1].second, 1.0, 0.021);
  EXPECT_NEAR(log[2].second, 1.5, 0.041);

  // Paused game time holds a waiting routine.
  log.clear();
  probe.StartCoroutine(routine());
  world.time().timeScale = 0;
  for (int i = 0; i < 100; ++i) world.Frame(0.02f);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(WorldTest, ATimedWaitEndsOnTheFrameThatReachesItsTime) {
  struct Case {
    float frame;
    float wait;
    int frames;  // the frame whose game time reaches the wait
  } cases[] = {{0.02f, 1, 50}, {0.02f, 0.1f, 5}, {1.0f / 60, 1, 60}, {0.1f, 0.3f, 3}, {0.02f, 0.03f, 2}};
  for (const auto& c : cases) {
    World world(registry, content.Settings());
    auto& probe = world.CreateObject("p").AddComponent<Probe>();
    int woke = -1, frame = 0;
    auto routine = [&]() -> Routine {
      co_await Seconds(c.wait);
      woke = frame;
    };
    probe.StartCoroutine(routine());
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
  EXPECT_NE(a.time().time(), b.time().time());
  // Same seed, same draws; drawing in one leaves the other's sequence alone.
  const float first = a.random().value();
  a.random().value();
  EXPECT_EQ(b.random().value(), first);
}

TEST_F(WorldTest, ScenesLoadObjectsHierarchyAndFieldsWithReferencesByPath) {
  content.Scene("S", R"({"objects": [
    {"name": "Root", "tag": "MainCamera", "layer": "Bike", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "children": [{"name": "Child", "position": [0, 0, 1],
                   "components": [{"type": "Probe", "label": "c", "other": "Root"}]}],
     "components": [{"type": "Probe", "label": "r"}]},
    {"name": "Off", "active": false, "components": [{"type": "Probe"}]},
    {"name": "Dark", "components": [{"type": "Probe", "enabled": false}]}
  ]})");
  World world(registry, content.Settings());
  world.LoadSceneNow("S");
  GameObject* child = world.Find("Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->path(), "Root/Child");
  EXPECT_EQ(child->transform().parent()->gameObject().tag, "MainCamera");
  EXPECT_EQ(child->transform().parent()->gameObject().layer, 8);
  const Vector3 p = child->transform().position();  // (0,0,1) turned 90 degrees: one metre right
  EXPECT_NEAR(p.x, 2, 1e-5f);
  EXPECT_NEAR(p.z, 3, 1e-5f);
  auto* probe = child->GetComponent<Probe>();
  ASSERT_TRUE(probe->other);
  EXPECT_EQ(probe->other->label, "r");
  EXPECT_EQ(world.Find("Off"), nullptr);  // inactive objects are not found by name
  EXPECT_FALSE(world.Find("Dark")->GetComponent<Probe>()->enabled());
  EXPECT_EQ(world.sceneName(), "S");
}

TEST_F(WorldTest, TemplatesInstantiateWithOverridesAndInternalReferences) {
  content.Template("Bike", R"({"name": "Bike", "components": [{"type": "Probe", "label": "bike", "other": "Wheel"}],
    "children": [{"name": "Wheel", "components": [{"type": "Probe", "label": "wheel"}]}]})");
  content.Scene("S", R"json({"objects": [
    {"template": "Bike", "name": "Bike (1)", "position": [5, 0, 0], "components": [{"type": "Probe", "count": 9}]},
    {"template": "Bike"}]})json");
  World world(registry, content.Settings());
  world.LoadSceneNow("S");
  GameObject* b1 = world.Find("Bike (1)");
  ASSERT_NE(b1, nullptr);
  auto* probe = b1->GetComponent<Probe>();
  EXPECT_EQ(probe->count, 9);
  EXPECT_EQ(probe->label, "bike");
  ASSERT_TRUE(probe->other);
  EXPECT_EQ(&probe->other->gameObject(), &b1->transform().Find("Wheel")->gameObject());
  EXPECT_EQ(world.Find("Bike")->GetComponent<Probe>()->count, 0);

  GameObject& copy = world.Instantiate("Bike", {0, 1, 0}, Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(copy.transform().position(), (Vector3{0, 1, 0}));
  EXPECT_EQ(&copy.GetComponent<Probe>()->other->gameObject(), &copy.transform().Find("Wheel")->gameObject());
}

TEST_F(WorldTest, SceneLoadRequestedInAFrameReplacesEveryObjectAfterIt) {
  content.Scene("A", R"({"objects": [{"name": "a"}]})");
  content.Scene("B", R"({"objects": [{"name": "b"}]})");
  content.Write("build.json", R"({"scenes": ["A", "B"]})");
  World world(registry, content.Settings());
  world.LoadSceneNow("A");
  world.LoadScene(1);
  EXPECT_NE(world.Find("a"), nullptr);  // not before the end of the frame
  world.Frame(0.02f);
  EXPECT_EQ(world.Find("a"), nullptr);
  EXPECT_NE(world.Find("b"), nullptr);
  EXPECT_EQ(world.sceneBuildIndex(), 1);
  world.LoadScene(7);
  EXPECT_TRUE(world.log().Contains("no scene at build position 7"));
}

TEST_F(WorldTest, ButtonsCallTheMethodsTheirSceneBindsThem) {
  content.Scene("S", R"({"objects": [
    {"name": "Target", "components": [{"type": "Probe", "label": "t."}]},
    {"name": "Btn", "components": [{"type": "Button", "onClick": [{"target": "Target", "method": "Poke"}]}]}]})");
  Calls calls;  // outlives the world, whose teardown still reports
  World world(registry, content.Settings());
  world.LoadSceneNow("S");
  world.Find("Target")->GetComponent<Probe>()->calls = &calls;
  world.Find("Btn")->GetComponent<Button>()->Click();
  EXPECT_EQ(calls, Calls{"t.Poke"});
  Button* button = world.Find("Btn")->GetComponent<Button>();
  button->gameObject().SetActive(false);
  button->Click();  // an inactive button does not fire
  EXPECT_EQ(calls.size(), 1u);
}

struct BadFile {
  const char* name;
  const char* scene;
  const char* expectedMessage;
};

class BadScenes : public WorldTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadScenes, AreRefusedWithFileObjectAndFieldAndLeaveTheWorldAsItWas) {
  const BadFile& bad = GetParam();
  content.Scene("Good", R"({"objects": [{"name": "kept"}]})");
  content.Scene("Bad", bad.scene);
  content.Template("T", R"({"name": "T", "components": [{"type": "Probe"}]})");
  World world(registry, content.Settings());
  world.LoadSceneNow("Good");
  try {
    world.LoadSceneNow("Bad");
    FAIL() << "loaded a bad scene";
  } catch (const ContentError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(bad.expectedMessage), std::string::npos) << message;
    if (std::string(bad.name) != "syntax") {
      EXPECT_NE(message.find("Bad.json"), std::string::npos) << message;
    }
  }
  EXPECT_NE(world.Find("kept"), nullptr);
  EXPECT_EQ(world.sceneName(), "Good");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScenes,
    ::testing::Values(
        BadFile{"syntax", R"({"objects": [)", "not valid JSON"},
        BadFile{"no_objects", R"({"things": []})", "expected \"objects\""},
        BadFile{"unnamed", R"({"objects": [{"tag": "x"}]})", "without a \"name\""},
        BadFile{"unknown_type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "object \"A\": unknown component type \"Nope\""},
        BadFile{"wrong_field_type", R"({"objects": [{"name": "A", "children": [{"name": "B",
                 "components": [{"type": "Probe", "count": "three"}]}]}]})",
                "object \"A/B\": field \"count\": expected a whole number"},
        BadFile{"unknown_field", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "cuont": 1}]}]})",
                "component Probe has no field \"cuont\""},
        BadFile{"dangling_reference", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "Nowhere"}]}]})",
                "field \"other\": no object at path \"Nowhere\""},
        BadFile{"reference_to_wrong_type", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "B"}]},
                 {"name": "B"}]})", "has no Probe component"},
        BadFile{"unknown_layer", R"({"objects": [{"name": "A", "layer": "Lava"}]})", "unknown layer \"Lava\""},
        BadFile{"bad_vector", R"({"objects": [{"name": "A", "position": [1, 2]}]})", "field \"position\": expected [x, y, z]"},
        BadFile{"missing_template", R"({"objects": [{"template": "Gone"}]})", "no template named \"Gone\""},
        BadFile{"template_path_escape", R"({"objects": [{"template": "../scenes/Good"}]})", "no template named"},
        BadFile{"button_to_missing_method", R"({"objects": [{"name": "T", "components": [{"type": "Probe"}]},
                 {"name": "B", "components": [{"type": "Button", "onClick": [{"target": "T", "method": "Nope"}]}]}]})",
                "object \"B\": field \"onClick\": no method \"Nope\" on \"T\""},
        BadFile{"number_out_of_range", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "count": 99999999999}]}]})",
                "number out of range"},
        BadFile{"number_beyond_a_double", R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})", "number overflow"},
        BadFile{"rotation_beyond_a_float", R"({"objects": [{"name": "A", "rotation": [1e39, 0, 0]}]})",
                "object \"A\": field \"rotation\": number out of range"},
        BadFile{"below_the_declared_range", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "gears": -1}]}]})",
                "object \"A\": field \"gears\": -1 is outside the field's range, 1 to 10"},
        BadFile{"above_the_declared_range", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "gears": 1000}]}]})",
                "field \"gears\": 1000 is outside"},
        BadFile{"missing_template_of_a_child", R"({"objects": [{"name": "Canvas", "children": [{"template": "Gone", "name": "Button"}]}]})",
                "object \"Canvas/Button\": no template named \"Gone\""},
        BadFile{"looked_up_name_twice", R"({"objects": [{"name": "Only"}, {"name": "A", "children": [{"name": "Only"}]}]})",
                "2 objects named \"Only\""},
        BadFile{"key_given_twice", R"({"objects": [{"name": "A", "position": [0, 0, 0], "position": [1, 2, 3]}]})",
                "Bad.json: object \"A\": field \"position\" is given twice"},
        BadFile{"component_key_given_twice", R"({"objects": [{"name": "A", "children": [{"name": "B",
                 "components": [{"type": "Probe", "count": 1, "count": 2}]}]}]})",
                "object \"B\": field \"count\" is given twice"},
        BadFile{"vertex_index_beyond_an_int", R"({"objects": [{"name": "A", "components": [{"type": "MeshFilter",
                 "mesh": {"vertices": [0, 0, 0, 1, 0, 0, 0, 0, 1], "triangles": [4294967296, 1, 2]}}]}]})",
                "mesh \"triangles\" names a vertex the mesh does not have"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, ContentBeyondItsBoundsIsRefusedWithAMessageNotACrash) {
  auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // A fan of template copies: each level holds two copies of the one below, 2^18 objects in all.
  content.Template("L0", R"({"name": "leaf"})");
  for (int level = 1; level <= 18; ++level)
    content.Template("L" + std::to_string(level),
                     R"({"name": "n", "children": [{"template": "L)" + std::to_string(level - 1) + R"("}, {"template": "L)" +
                         std::to_string(level - 1) + R"("}]})");
  const struct {
    const char* name;
    std::string scene;
    const char* message;
  } cases[] = {
      {"a field value nested 100,000 deep",
       R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": )" + nested(100000, "[", "1", "]") + "}]}]}",
       "nested deeper than 64 levels"},
      {"children nested 100,000 deep", R"({"objects": [)" + nested(100000, R"({"name": "c", "children": [)", "", "]}") + "]}",
       "nested deeper than 64 levels"},
      {"a text of 100 KB", R"({"objects": [{"name": "A", "components": [{"type": "Probe", "label": ")" +
                               std::string(100 * 1024, 'x') + R"("}]}]})",
       "field \"label\": a text of 102400 bytes, more than 65536"},
      {"a fan of template copies", R"({"objects": [{"template": "L18", "name": "fan"}]})",
       "more than 200000 objects while copying template \"L18\" > \"L17\""},
  };
  World world(registry, content.Settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    content.Scene("Bad", c.scene);
    try {
      world.LoadSceneNow("Bad");
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << std::string(e.what()).substr(0, 300);
    }
  }
}

TEST_F(WorldTest, TheBuildListIsCheckedWhenItIsRead) {
  content.Scene("Menu", R"({"objects": []})");
  const struct {
    const char* name;
    const char* list;
    const char* message;  // empty: the list is good
  } cases[] = {
      {"every scene there", R"({"scenes": ["Menu"]})", ""},
      {"a scene without a file", R"({"scenes": ["Menu", "Race"]})", "build.json: field \"scenes\": no scene \"Race\""},
      {"a scene listed twice", R"({"scenes": ["Menu", "Menu"]})", "\"Menu\" is listed twice"},
      {"the list given twice", R"({"scenes": ["Race"], "scenes": ["Menu"]})", "build.json: field \"scenes\" is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    content.Write("build.json", c.list);
    try {
      World world(registry, content.Settings());
      EXPECT_STREQ(c.message, "");
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(c.message), "") << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The content check tool reads content in progress, which may lack a scene yet.
  content.Write("build.json", R"({"scenes": ["Menu", "Race"]})");
  WorldSettings lenient = content.Settings();
  lenient.requireBuildScenes = false;
  EXPECT_EQ(World(registry, lenient).buildList().size(), 2u);
}

TEST_F(WorldTest, PreferencesStillUnsavedAsTheWorldEndsAreReported) {
  content.Write("profile", "a file where the profile folder should be");
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken folder" : "good folder");
    bool unsaved = false;
    WorldSettings s = content.Settings();
    s.prefsFile = content.dir() / (broken ? "profile" : "saved") / "prefs.json";
    s.prefsUnsavedAtExit = &unsaved;
    ::testing::internal::CaptureStderr();
    {
      World world(registry, s);
      world.prefs().SetInt("y", 3);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unsaved, broken);
  }
}

TEST_F(WorldTest, AMissingSceneIsNamedInTheError) {
  World world(registry, content.Settings());
  EXPECT_THROW(
      {
        try {
          world.LoadSceneNow("Nowhere");
        } catch (const ContentError& e) {
          EXPECT_NE(std::string(e.what()).find("no scene named \"Nowhere\""), std::string::npos);
          throw;
        }
      },
      ContentError);
}

}  // namespace
}  // namespace moto

namespace moto {
namespace {

class Counter : public Component {
 public:
  MOTO_COMPONENT(Counter)
  void Update() override { ++updates; }
  int updates = 0;
};

TEST(WorldActivation, AChildFollowsItsParentsActivationWhereverItIsMoved) {
  ComponentRegistry registry;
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
  EXPECT_EQ(world.Find("child"), nullptr);

  off.SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 2);
  on.SetActive(false);  // the old parent no longer matters
  world.Frame(0.02f);
  EXPECT_EQ(counter.updates, 3);
}

}  // namespace
}  // namespace moto

namespace moto {
namespace {

class Checker : public Component {
 public:
  MOTO_COMPONENT(Checker)
  Routine Check(int& runs) {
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
    for (int f = 0; f < 10; ++f) world.Frame(0.02f);
  }
  EXPECT_EQ(runs, 100);
  EXPECT_EQ(world.routines().pool().heapAllocations(), 1u);
}

}  // namespace
}  // namespace moto
