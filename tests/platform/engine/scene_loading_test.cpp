/*
 * Writes scenes, templates and build lists as JSON into a test folder and loads them through
 * World, checking both the objects that come out and the refusals. A World reads build.json when
 * it is constructed, so the list has to be written before that; a scene is read when it is loaded,
 * so it can be written later. Refused content arrives as a ContentError whose text is matched in
 * part, to pin what it names. Other tests cover limits on size and nesting, preferences left
 * unsaved, and paths that lead to a pipe or a folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/content_error.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "world_probe.h"

// Scenes, templates and the build list as the World reads them, and what it refuses.

namespace moto {
namespace {

using test::Calls;
using test::Probe;
using test::WorldTest;

TEST_F(WorldTest, ScenesLoadObjectsHierarchyAndFieldsWithReferencesByPath) {
  // Child names Root as its other, although Root's own Probe stands after the children in the
  // text, so a reference must not depend on file order. Off and Dark differ in what is switched
  // off: the whole object, or one component on a live object.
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
  // Root stands at (1, 2, 3), so the metre to the right gives x 2 and leaves z at 3.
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
  // The json delimiter is needed because the name "Bike (1)" holds a bracket followed by a quote,
  // which would end a plain raw string there.
  content.Scene("S", R"json({"objects": [
    {"template": "Bike", "name": "Bike (1)", "position": [5, 0, 0], "components": [{"type": "Probe", "count": 9}]},
    {"template": "Bike"}]})json");
  World world(registry, content.Settings());
  world.LoadSceneNow("S");
  GameObject* b1 = world.Find("Bike (1)");
  ASSERT_NE(b1, nullptr);
  auto* probe = b1->GetComponent<Probe>();
  // The scene's Probe entry is merged into the template's: count comes from the scene, label and
  // other from the template.
  EXPECT_EQ(probe->count, 9);
  EXPECT_EQ(probe->label, "bike");
  ASSERT_TRUE(probe->other);
  // Addresses are compared because each copy has a child called Wheel; a reference into another
  // copy would carry the same label.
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
  // 1 is a position in the build list written above, so it means scene B. The call just notes the
  // request; the swap comes with world.Frame.
  world.LoadScene(1);
  EXPECT_NE(world.Find("a"), nullptr);  // not before the end of the frame
  world.Frame(0.02f);
  EXPECT_EQ(world.Find("a"), nullptr);
  EXPECT_NE(world.Find("b"), nullptr);
  EXPECT_EQ(world.sceneBuildIndex(), 1);
  // The list has two entries, 0 and 1. A position outside it is logged, not thrown, unlike an
  // unknown name given to LoadSceneNow.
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
  // The list of calls is attached after the load, so anything reported while loading is not in it.
  // Poke reports as the label followed by the method name, hence t.Poke.
  world.Find("Target")->GetComponent<Probe>()->calls = &calls;
  world.Find("Btn")->GetComponent<Button>()->Click();
  EXPECT_EQ(calls, Calls{"t.Poke"});
  // Fetched while the object is still active, since Find does not return inactive objects.
  Button* button = world.Find("Btn")->GetComponent<Button>();
  button->gameObject().SetActive(false);
  button->Click();  // an inactive button does not fire
  EXPECT_EQ(calls.size(), 1u);
}

// name also becomes the test's name through the lambda at the end of the table, so it has to be
// unique and made of letters, digits and underscores. expectedMessage is a part of the text, not
// the whole.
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
  // The old objects may go only once the new scene has been read without an error, or kept would
  // be missing here.
  EXPECT_NE(world.Find("kept"), nullptr);
  EXPECT_EQ(world.sceneName(), "Good");
}

// Some values are chosen for what a conversion could make of them. 4294967296 is 2^32, which cut
// to 32 bits becomes vertex 0, one the mesh has. 1e400 is too large for a double, while 1e39 fits
// a double but not a float, whose limit is about 3.4e38. The template name ../scenes/Good is a
// path towards the scene the test has written, and must still count as no template. A name such as
// A/B in a message is the path from the root object.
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
  // Repeats open and close depth times around inner: depth 2 with [, 1 and ] gives [[1]].
  auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // A fan of template copies: each level holds two copies of the one below, 2^18 objects in all.
  content.Template("L0", R"({"name": "leaf"})");
  // Each file is tiny and names the level below twice, so L18 stands for 2^18 = 262144 leaves,
  // past the limit of 200000, although no file is large or deeply nested.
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
  // One world serves all the cases, so a refusal must leave it able to take the next scene. Bad is
  // written again for each.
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
      // This check is needed next to the search: finding an empty text succeeds in any string, so
      // a good list that was refused would pass unseen.
      EXPECT_NE(std::string(c.message), "") << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The content check tool reads content in progress, which may lack a scene yet.
  content.Write("build.json", R"({"scenes": ["Menu", "Race"]})");
  // With requireBuildScenes off, a listed scene without a file is kept rather than refused, so
  // both Menu and Race count.
  WorldSettings lenient = content.Settings();
  lenient.requireBuildScenes = false;
  EXPECT_EQ(World(registry, lenient).buildList().size(), 2u);
}

TEST_F(WorldTest, PreferencesStillUnsavedAsTheWorldEndsAreReported) {
  // A plain file named profile stands where the broken run needs a folder, so its save fails. The
  // good run saves under another name.
  content.Write("profile", "a file where the profile folder should be");
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken folder" : "good folder");
    bool unsaved = false;
    WorldSettings s = content.Settings();
    s.prefsFile = content.dir() / (broken ? "profile" : "saved") / "prefs.json";
    // The world writes its answer through this pointer as it ends, so unsaved has to outlive it;
    // the inner block ends the world before the check.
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

TEST_F(WorldTest, AContentFileThatIsNoFileIsRefusedUnread) {
  // Opened to be read, a pipe waits for a writer: the program would hang at the scene's load.
  ASSERT_EQ(mkfifo((content.dir() / "scenes" / "Piped.json").c_str(), 0600), 0);
  // Both paths exist and carry the right name, so checking that a scene is there would not be
  // enough; its kind has to be looked at before it is opened.
  std::filesystem::create_directory(content.dir() / "scenes" / "Folder.json");
  const struct {
    const char* scene;
    const char* message;
  } cases[] = {{"Piped", "Piped.json: is a named pipe, not a file"}, {"Folder", "Folder.json: is a folder, not a file"}};
  World world(registry, content.Settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    try {
      world.LoadSceneNow(c.scene);
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(WorldTest, AMissingSceneIsNamedInTheError) {
  World world(registry, content.Settings());
  // EXPECT_THROW looks at the type alone, so the inner try checks the text and throws the same
  // exception on for it to see.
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
