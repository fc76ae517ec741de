#include <algorithm>

#include <gtest/gtest.h>

#include "apps/moto/check_scenes_job.h"
#include "support/test_content.h"

namespace moto::race::test {
namespace {

bool Mentions(const std::vector<apps::ContractProblem>& problems, const std::string& file, const std::string& text) {
  return std::any_of(problems.begin(), problems.end(), [&](const apps::ContractProblem& p) {
    return p.file == file && p.what.find(text) != std::string::npos;
  });
}

TEST(SceneContract, TheGamesOwnContentHasEverythingTheCodeLooksUp) {
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  const auto problems = apps::CheckSceneContract(phone);
  for (const auto& p : problems) ADD_FAILURE() << p.file << ": " << p.what;
}

TEST(SceneContract, NamesWhatALevelLacks) {
  moto::test::TestContent content;
  content.Write("build.json", R"({"scenes": ["DemoScene 3", "DemoScene", "DemoScene 1", "DemoScene 2"]})");
  content.Scene("DemoScene 3", R"({"objects": [{"name": "Plane", "components": [{"type": "gk", "g": 1}]}]})");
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

}  // namespace
}  // namespace moto::race::test
