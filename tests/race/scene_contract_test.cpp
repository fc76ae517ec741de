/*
 * Runs the scene check on the shipped content, which must yield no problem, and on spoilt content,
 * where the planted faults must be named under the right file. Spoilt content is either written
 * from nothing or copied whole into a temporary folder, read back as JSON, altered and written
 * again. The alterations have to be on disk before CheckSceneContract runs, since the phone
 * options hand it just the folder. The expected texts are fragments of its messages, so rewording
 * a message means changing them here too.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/moto/check_scenes_job.h"
#include "support/test_content.h"

namespace moto::race::test {
namespace {

// The file must match exactly, so "DemoScene" does not pick up problems of "DemoScene 1", while
// the text may be any part of the message. An empty text is found in every message and so asks
// whether the file has any problem at all.
bool Mentions(const std::vector<apps::ContractProblem>& problems, const std::string& file, const std::string& text) {
  return std::any_of(problems.begin(), problems.end(), [&](const apps::ContractProblem& p) {
    return p.file == file && p.what.find(text) != std::string::npos;
  });
}

TEST(SceneContract, TheGamesOwnContentHasEverythingTheCodeLooksUp) {
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  const auto problems = apps::CheckSceneContract(phone);
  // Each problem becomes a failure of its own and the loop goes on, so one run lists them all.
  for (const auto& p : problems) ADD_FAILURE() << p.file << ": " << p.what;
}

TEST(SceneContract, NamesWhatALevelLacks) {
  moto::test::TestContent content;
  // Four scenes are listed but only three are written below. "DemoScene 2" has no file and must
  // come back in skipped, while "DemoScene 1" has a file with an unknown component type and must
  // be reported as a problem.
  content.Write("build.json", R"({"scenes": ["DemoScene 3", "DemoScene", "DemoScene 1", "DemoScene 2"]})");
  content.Scene("DemoScene 3", R"({"objects": [{"name": "Plane", "components": [{"type": "gk", "g": 1}]}]})");
  // The gap at l3 is deliberate: the row of waypoints ends at l2, and l4 shows that one is missing
  // rather than that the course is short.
  content.Scene("DemoScene", R"({"objects": [
    {"name": "Plane", "components": [{"type": "gk", "g": 1}]},
    {"name": "l1"}, {"name": "l2"}, {"name": "l4"},
    {"name": "ZelvoPolice Bike", "components": [{"type": "ZelvoTorvane"}],
     "children": [{"name": "Colliders", "children": [{"name": "Body", "tag": "Player"}]}]}]})");
  content.Scene("DemoScene 1", R"({"objects": [{"name": "Plane", "components": [{"type": "NoSuchThing"}]}]})");
  game::PhoneOptions phone;
  phone.contentDir = content.dir();
  std::vector<std::string> skipped;
  const auto problems = apps::CheckSceneContract(phone, &skipped);

  EXPECT_TRUE(Mentions(problems, "DemoScene 3", "level number 1, expected 0"));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "no object \"Image\""));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "no object \"ZelvoPolice Bike (1)\""));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "waypoints stop at \"l2\" but \"l4\" exists"));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "bike \"ZelvoPolice Bike\" has no component Rigidbody"));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "is not on layer \"Bike\""));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "no component w anywhere"));
  EXPECT_TRUE(Mentions(problems, "DemoScene 1", "does not load"));
  EXPECT_EQ(skipped, std::vector<std::string>{"DemoScene 2"});
}

/// The game's own content copied into a throwaway folder, for a test to spoil.
void CopyContent(const moto::test::TestContent& content) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(MOTO_CONTENT_DIR)) {
    if (!entry.is_regular_file()) continue;
    const auto relative = std::filesystem::relative(entry.path(), MOTO_CONTENT_DIR);
    std::filesystem::create_directories(content.dir() / relative.parent_path());
    std::ifstream in(entry.path());
    // istreambuf_iterator takes every character, blanks and line breaks included; the empty braces
    // stand for the end of the stream.
    content.Write(relative.string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

nlohmann::json Read(const moto::test::TestContent& content, const std::string& relative) {
  // A missing or malformed file makes parse throw, which fails the test instead of handing back an
  // empty document.
  std::ifstream in(content.dir() / relative);
  return nlohmann::json::parse(in);
}

// Goes depth first, a parent before its children, and passes objects by reference so that f can
// alter the tree. f may change its object's children, which are looked up after it returns, but
// must not add to or remove from the list being walked.
template <class F>
void EachObject(nlohmann::json& list, const F& f) {
  for (auto& o : list) {
    f(o);
    if (o.contains("children")) EachObject(o["children"], f);
  }
}

// Removes all components of the type; finding none is no error. Each entry needs a "type", since
// operator[] on a const object cannot add a missing key.
void Drop(nlohmann::json& components, const std::string& type) {
  components.erase(std::remove_if(components.begin(), components.end(), [&](const auto& c) { return c["type"] == type; }),
                   components.end());
}

// Four files are spoilt before a single check, so the messages must be told apart by file name.
// DemoScene 1 stays as shipped, as the control.
TEST(SceneContract, NamesWhatTheBikeTheRaceAndTheMenuLackToBeSeenAndHeard) {
  moto::test::TestContent content;
  CopyContent(content);
  nlohmann::json level = Read(content, "scenes/DemoScene.json");
  auto& objects = level["objects"];
  objects.erase(std::remove_if(objects.begin(), objects.end(), [](const auto& o) { return o.value("name", std::string()) == "SkidmarksManager"; }),
                objects.end());
  EachObject(objects, [](nlohmann::json& o) {
    if (o.value("name", std::string()) == "l3") o["rotation"][1] = o["rotation"][1].get<double>() + 180;
  });
  content.Scene("DemoScene", level.dump());

  nlohmann::json bike = Read(content, "templates/Police Bike.json");
  // One part is taken from the bike's root and one from a wheel among its children, so the check
  // has to look at both depths.
  Drop(bike["components"], "ZelvoPoliceLights");
  EachObject(bike["children"], [](nlohmann::json& o) {
    if (o.value("name", std::string()) == "RearWheelCollider") Drop(o["components"], "ZelvoWheelSkidmarks");
  });
  content.Template("Police Bike", bike.dump());

  nlohmann::json menu = Read(content, "scenes/DemoScene 3.json");
  EachObject(menu["objects"], [](nlohmann::json& o) {
    // On a non-const object operator[] would add an empty "components" where there is none, hence
    // the test first.
    if (o.contains("components"))
      for (auto& c : o["components"])
        if (c["type"] == "sz") c.erase("yy1");
  });
  content.Scene("DemoScene 3", menu.dump());

  // The computer's bike keeps the body name the cameras look for: two bikes answer to it.
  nlohmann::json level3 = Read(content, "scenes/DemoScene 2.json");
  // Unlike EachObject, this searches only the top level of the scene.
  for (auto& o : level3["objects"])
    if (o.value("name", std::string()) == "ZelvoPolice Bike") o.erase("children");
  content.Scene("DemoScene 2", level3.dump());

  game::PhoneOptions phone;
  phone.contentDir = content.dir();
  const auto problems = apps::CheckSceneContract(phone);
  EXPECT_TRUE(Mentions(problems, "DemoScene", "0 skid mark managers"));
  EXPECT_TRUE(Mentions(problems, "DemoScene", "waypoint \"l3\" faces along the course"));
  EXPECT_TRUE(Mentions(problems, "Police Bike", "has no component ZelvoPoliceLights"));
  EXPECT_TRUE(Mentions(problems, "Police Bike", "RearWheelCollider\" of bike \"ZelvoPolice Bike\" has no ZelvoWheelSkidmarks"));
  EXPECT_TRUE(Mentions(problems, "ZelvoPolice Bike3", "has no component ZelvoPoliceLights")) << "the networked copies inherit it";
  EXPECT_TRUE(Mentions(problems, "DemoScene 3", "music source yy1"));
  EXPECT_TRUE(Mentions(problems, "DemoScene 2", "2 objects named \"motorbike_police\""));
  EXPECT_FALSE(Mentions(problems, "DemoScene 1", "")) << "the levels left alone pass";
}

/// Sets the field of the first component of that type on the object at `path` (names joined by "/").
void Set(nlohmann::json& root, const std::string& path, const std::string& type, const std::string& field, nlohmann::json value) {
  // A pointer, because a reference could not move on to the child. The path starts below root: in
  // "Buttons/Restart" the slash at 7 gives "Buttons" and start 8; with no further slash the
  // minimum is the size, 15, which gives "Restart", and start 16 ends the loop. An empty path
  // means root itself.
  nlohmann::json* o = &root;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, slash - start);
    auto& children = (*o)["children"];
    auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.value("name", std::string()) == name; });
    // A failed ASSERT or FAIL returns from Set only; the calling test carries on with the field
    // unset.
    ASSERT_NE(it, children.end()) << path;
    o = &*it;
    start = slash + 1;
  }
  for (auto& c : (*o)["components"])
    if (c["type"] == type) {
      // Moving the value out is fine because the return follows at once, before a second component
      // could need it.
      c[field] = std::move(value);
      return;
    }
  FAIL() << path << " has no " << type;
}

TEST(SceneContract, NamesWidgetsOnTopOfEachOtherAndTextsThatCannotFit) {
  moto::test::TestContent content;
  CopyContent(content);
  nlohmann::json screen = Read(content, "templates/RaceScreen.json");
  // The restart button moved down onto the stick's base, as a careless layout would put it.
  Set(screen, "Buttons/Restart", "RectTransform", "anchoredPosition", {-580, 0});
  // The two numbers in braces become a JSON array, [-20, 40].
  Set(screen, "Buttons", "RectTransform", "anchoredPosition", {-20, 40});
  // Gives 200 spaces, an unbroken run of 200 x and three more words, 415 characters in all.
  Set(screen, "Help/Text", "Text", "text", std::string(400, 'x').replace(0, 200, std::string(200, ' ')) + " and more words");
  content.Template("RaceScreen", screen.dump());
  nlohmann::json lobby = Read(content, "templates/Lobby.json");
  Set(lobby, "LoginPanel/Title", "Text", "fontSize", 60);
  content.Template("Lobby", lobby.dump());

  game::PhoneOptions phone;
  phone.contentDir = content.dir();
  const auto problems = apps::CheckSceneContract(phone);
  // The faults were put into templates but are reported under the scenes that use them, with a
  // path that starts above the names given to Set.
  EXPECT_TRUE(Mentions(problems, "DemoScene 1", "pressable \"Canvas/Image/Stick\" and \"Canvas/Image/Buttons/Restart\" overlap"));
  // Size 24 is not set by this test, so a new size for the help text in the content must be
  // followed here.
  EXPECT_TRUE(Mentions(problems, "DemoScene 1", "of \"Canvas/Image/Help/Text\" does not fit its rectangle at font size 24"));
  EXPECT_TRUE(Mentions(problems, "DemoScene 3", "\"Lobby/LoginPanel/Title\" does not fit its rectangle at font size 60"));
  EXPECT_FALSE(Mentions(problems, "DemoScene 1", "Next\" overlap")) << "buttons side by side do not overlap";
}

}  // namespace
}  // namespace moto::race::test
