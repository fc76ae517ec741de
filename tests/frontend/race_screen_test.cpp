/*
 * Drives the handlers of the race screen component `kz1` in small scenes written as JSON: reload,
 * next level, menu, quit, panels and quality. Open writes the scene, builds a world with an
 * advertising kit, sets the network and the "ai" preference, loads, and runs one frame so the
 * components start. Tests then call a handler and look at object flags, preferences or the scene
 * name. A scene change is asked for by the handler and seen only after another frame, so anything
 * about the old scene is checked first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "frontend/advertising.h"
#include "frontend/register.h"
#include "frontend/touch_steering.h"
#include "platform/ads/ad_kit.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "race/register.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

/// A race screen: the input block with its panels, the level's set-up and an interstitial.
std::string RaceScreen(int level, bool c) {
  // The level number and the `c` flag are spliced in as JSON text. References are given as object
  // names, so the names in the `kz1` entry must match the objects above it. Notice, H and the
  // three Set panels start hidden while Ks starts shown, which is the state the toggle tests count
  // from.
  return R"({"objects": [
    {"name": "Plane", "components": [{"type": "gk", "g": )" + std::to_string(level) + R"(, "c": )" + (c ? "true" : "false") +
         R"(, "n": "Notice"}]},
    {"name": "Notice", "active": false},
    {"name": "Ads", "components": [{"type": "ad1"}]},
    {"name": "Set", "active": false},
    {"name": "Set1", "active": false},
    {"name": "Set2", "active": false},
    {"name": "Ks"},
    {"name": "H", "active": false},
    {"name": "Quality", "components": [{"type": "Text", "text": "Quality"}]},
    {"name": "Image", "components": [{"type": "kz1", "gk": "Plane", "ad": "Ads", "set": "Set", "set1": "Set1",
                                      "set2": "Set2", "ks": "Ks", "h": "H", "g": "Quality"}]}
  ]})";
}

/// The scenes the buttons switch to, each marked by its own level number.
void WriteLevelScenes(const test::TestContent& content) {
  // The position in the array is the level number: 0 is the menu, "DemoScene 3", and levels 1, 2
  // and 3 are "DemoScene", "DemoScene 1" and "DemoScene 2".
  const char* names[] = {"DemoScene 3", "DemoScene", "DemoScene 1", "DemoScene 2"};
  for (int g = 0; g < 4; ++g)
    content.Scene(names[g], R"({"objects": [{"name": "Plane", "components": [{"type": "gk", "g": )" + std::to_string(g) + "}]}]}");
}

class RaceScreenTest : public ::testing::Test {
 protected:
  RaceScreenTest() {
    RegisterEngineComponents(registry);
    RegisterFrontendComponents(registry);
    race::RegisterRaceComponents(registry);
    WriteLevelScenes(content);
  }
  /// Loads a race screen on level `level` and lets it start.
  void Open(int level, bool c = false, bool network = true, int ai = 0) {
    // The scene has to be written before LoadSceneNow asks for it by name. Each call also replaces
    // the world, so pointers taken from an earlier Open are no longer valid.
    content.Scene("Race", RaceScreen(level, c));
    world = std::make_unique<World>(registry, content.Settings());
    ads::AdSettings settings;
    settings.applicationId = "app";
    settings.interstitialUnitId = "exit";
    settings.loadDelaySeconds = 1;
    kit = &ads::AdKit::Install(*world, settings);
    // Network and "ai" are set before the load, so components that read them while starting see
    // the values of the case.
    world->application().internetReachable = network;
    world->prefs().SetInt("ai", ai);
    world->LoadSceneNow("Race");
    world->Frame(kFrame);
    screen = world->Find("Image")->GetComponent<kz1>();
  }
  // Walks the whole object list, because most of the panels asked about start inactive, and skips
  // destroyed objects that may share a name. An unknown name is recorded as a failure and reads as
  // hidden, so the test goes on.
  bool Shown(const char* name) {
    for (const auto& o : world->objects())
      if (o->name == name && !o->destroyed()) return o->activeSelf();
    ADD_FAILURE() << "no object " << name;
    return false;
  }
  /// The scene after the frame in which a handler asked for a load.
  const std::string& SceneAfterFrame() {
    world->Frame(kFrame);
    return world->sceneName();
  }
  static constexpr float kFrame = 0.02f;
  ComponentRegistry registry;
  test::TestContent content;
  std::unique_ptr<World> world;
  ads::AdKit* kit = nullptr;
  kz1* screen = nullptr;
};

struct ReloadCase {
  const char* what;
  int level;
  bool c;
  bool network;
  int ai;
  const char* scene;  // the scene loaded by cx; "Race" when it stays
  bool notice;
};

// GoogleTest finds this by argument lookup and prints the case's description instead of its raw
// bytes.
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.what; }

class Reload : public RaceScreenTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(Reload, LoadsTheCurrentLevelOrStays) {
  const ReloadCase& c = GetParam();
  Open(c.level, c.c, c.network, c.ai);
  screen->cx();
  // Checked before the frame, since a load in that frame would replace the scene that holds
  // Notice.
  EXPECT_EQ(Shown("Notice"), c.notice);
  EXPECT_EQ(SceneAfterFrame(), c.scene);
}

// The network comes first: without it the notice shows and nothing loads, even with "ai" at 1.
// With a network, "ai" 1 lets only a level with `c` reload, so level 1 without `c` stays while
// level 2 with it loads "DemoScene 1". An "ai" of 2 blocks nothing. Numbers 0 and 7 match no
// level, so the scene stays "Race" without a notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reload,
    ::testing::Values(ReloadCase{"level 1 reloads DemoScene", 1, false, true, 0, "DemoScene", false},
                      ReloadCase{"level 2 reloads DemoScene 1", 2, true, true, 0, "DemoScene 1", false},
                      ReloadCase{"level 3 reloads DemoScene 2", 3, true, true, 0, "DemoScene 2", false},
                      ReloadCase{"no network on level 1 shows the notice", 1, false, false, 0, "Race", true},
                      ReloadCase{"no network on level 3 shows the notice", 3, true, false, 0, "Race", true},
                      ReloadCase{"no network in the ai mode shows the notice too", 2, true, false, 1, "Race", true},
                      ReloadCase{"ai mode on a level without c stays", 1, false, true, 1, "Race", false},
                      ReloadCase{"ai mode on a level with c reloads", 2, true, true, 1, "DemoScene 1", false},
                      ReloadCase{"only ai 1 blocks the reload", 1, false, true, 2, "DemoScene", false},
                      ReloadCase{"the menu's level number has no level scene", 0, false, true, 0, "Race", false},
                      ReloadCase{"an unknown level number loads nothing", 7, false, true, 0, "Race", false}));

struct NextCase {
  int level;
  bool network;
  const char* scene;
};

void PrintTo(const NextCase& c, std::ostream* os) { *os << "level " << c.level << (c.network ? "" : " without network"); }

class NextLevel : public RaceScreenTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextLevel, LoadsTheFollowingLevelUpToTheLast) {
  const NextCase& c = GetParam();
  Open(c.level, false, c.network);
  screen->ne();
  EXPECT_FALSE(Shown("Notice"));
  EXPECT_EQ(SceneAfterFrame(), c.scene);
}

// Level 1 leads to the scene of level 2 and level 2 to that of level 3, while 3 and 0 load
// nothing. The last case shows that `ne`, unlike `cx`, goes on without a network and without a
// notice.
INSTANTIATE_TEST_SUITE_P(Cases, NextLevel,
                         ::testing::Values(NextCase{1, true, "DemoScene 1"}, NextCase{2, true, "DemoScene 2"},
                                           NextCase{3, true, "Race"}, NextCase{0, true, "Race"},
                                           NextCase{1, false, "DemoScene 1"}));

TEST_F(RaceScreenTest, MenuWithNetworkShowsTheLoadedInterstitialAndH) {
  Open(2, true);
  // A value other than 0, so that reading 0 afterwards proves `me` wrote it.
  world->prefs().SetInt("wjsl", 3);
  // 60 frames of 0.02 s make 1.2 s, past the load delay of 1 s set in Open.
  for (int i = 0; i < 60; ++i) world->Frame(kFrame);  // past the interstitial's second of loading
  screen->me();
  EXPECT_NE(kit->shownInterstitial(), nullptr);
  EXPECT_TRUE(Shown("H"));
  EXPECT_EQ(world->prefs().GetInt("wjsl"), 0);
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 3");
  EXPECT_NE(kit->shownInterstitial(), nullptr) << "the advertisement stays above the menu";
}

TEST_F(RaceScreenTest, MenuBeforeTheInterstitialLoadedShowsNothingAndStillLeaves) {
  // With no network and only one frame run, there is no interstitial to show. H stays hidden too,
  // but the preference is still cleared and the menu still loads.
  Open(1, false, /*network=*/false);
  world->prefs().SetInt("wjsl", 2);
  screen->me();
  EXPECT_EQ(kit->shownInterstitial(), nullptr);
  EXPECT_FALSE(Shown("H"));
  EXPECT_EQ(world->prefs().GetInt("wjsl"), 0);
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 3");
}

TEST_F(RaceScreenTest, MenuWithoutAnInterstitialComponentStillLeaves) {
  Open(1);
  // Drops the reference while the network stays on. H still appears, so it doesn't depend on an
  // interstitial being there, and `me` must cope with the empty reference.
  screen->ad.reset();
  screen->me();
  EXPECT_TRUE(Shown("H"));
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 3");
}

TEST_F(RaceScreenTest, QuitAsksTheApplicationToEnd) {
  Open(1);
  EXPECT_FALSE(world->application().quitRequested);
  screen->tc();
  EXPECT_TRUE(world->application().quitRequested);
}

// `sz` goes 0, 1, 0, 1 with the presses, and the panel is shown whenever it is 1.
TEST_F(RaceScreenTest, SetkAlternatesAndThreePressesLeaveThePanelShown) {
  Open(1);
  screen->setk();
  EXPECT_TRUE(Shown("Set"));
  EXPECT_EQ(screen->sz, 1);
  screen->setk();
  EXPECT_FALSE(Shown("Set"));
  EXPECT_EQ(screen->sz, 0);
  screen->setk();
  EXPECT_TRUE(Shown("Set"));
}

TEST_F(RaceScreenTest, Setk1ShowsAndSetk2HidesSet1) {
  Open(1);
  screen->setk1();
  EXPECT_TRUE(Shown("Set1"));
  // The second call shows that `setk1` sets the panel visible and doesn't toggle it.
  screen->setk1();
  EXPECT_TRUE(Shown("Set1"));
  screen->setk2();
  EXPECT_FALSE(Shown("Set1"));
}

TEST_F(RaceScreenTest, SetljTogglesSet2AgainstKsAndSetlj1SkipsOneToggle) {
  Open(1);
  screen->setlj();
  EXPECT_TRUE(Shown("Set2"));
  EXPECT_FALSE(Shown("Ks"));
  EXPECT_TRUE(screen->lj);
  // `setlj1` makes the next `setlj` do nothing but clear `lj1`; `lj` and both objects keep their
  // state. The `setlj` after that toggles as usual.
  screen->setlj1();
  screen->setlj();  // skipped
  EXPECT_TRUE(Shown("Set2"));
  EXPECT_FALSE(Shown("Ks"));
  EXPECT_FALSE(screen->lj1);
  screen->setlj();  // toggles again
  EXPECT_FALSE(Shown("Set2"));
  EXPECT_TRUE(Shown("Ks"));
  EXPECT_FALSE(screen->lj);
}

TEST_F(RaceScreenTest, QualityButtonVisitsEveryLevelAndEndsOnUltra) {
  Open(1);
  const auto* label = world->Find("Quality")->GetComponent<Text>();
  const struct {
    int level;
    const char* label;
  } presses[] = {{0, "Very Low"}, {1, "Low"}, {2, "Mediu"}, {3, "High"}, {4, "Very High"}, {5, "Ultra"}, {0, "Very Low"}};
  // Six presses go through levels 0 to 5 and the seventh is back at 0. The level, the expensive
  // changes flag and the label must agree after each press.
  for (const auto& p : presses) {
    screen->hz();
    EXPECT_EQ(world->quality().level(), p.level);
    EXPECT_TRUE(world->quality().expensiveChangesApplied());
    EXPECT_EQ(label->text, p.label);
  }
}

TEST_F(RaceScreenTest, QualityPositionOutsideTheCycleChangesNothing) {
  for (const int position : {6, 9, -3}) {
    Open(1);
    auto* label = world->Find("Quality")->GetComponent<Text>();
    // Starts from level 2 with the flag off. A press inside the cycle turns the flag on, so
    // finding it still off shows that no level was applied.
    world->quality().SetQualityLevel(2, false);
    screen->l = position;
    screen->hz();
    // The position still advances, for example from 6 to 7 or from -3 to -2, though nothing else
    // changes.
    EXPECT_EQ(screen->l, position + 1) << position;
    EXPECT_EQ(world->quality().level(), 2) << position;
    EXPECT_FALSE(world->quality().expensiveChangesApplied()) << position;
    EXPECT_EQ(label->text, "Quality") << position;
  }
}

TEST_F(RaceScreenTest, FblStepsItsCounterThroughThree) {
  Open(1);
  int seen[4];
  for (int& s : seen) {
    screen->fbl();
    s = screen->fs;
  }
  // The counter runs 1, 2 and back to 0 on the third press, so it never holds 3.
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 2);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(seen[3], 1);
}

TEST_F(RaceScreenTest, StartingLeavesFullScreenKeepingTheResolution) {
  content.Scene("Race", RaceScreen(1, false));
  // Builds its own world because Open leaves no moment between creating the world and loading the
  // scene in which to set full screen.
  World w(registry, content.Settings());
  w.screen().SetResolution(1440, 720, true);
  w.LoadSceneNow("Race");
  w.Frame(kFrame);
  EXPECT_FALSE(w.screen().fullScreen());
  EXPECT_EQ(w.screen().width(), 1440);
}

TEST_F(RaceScreenTest, ButtonsReachTheHandlersByName) {
  // The click is bound by object name and method name, so this covers the lookup of "ne" on Image
  // as well as the handler. The other references of `kz1` are left out, and `ne` has to work
  // without them.
  content.Scene("Race", R"({"objects": [
    {"name": "Plane", "components": [{"type": "gk", "g": 1}]},
    {"name": "Image", "components": [{"type": "kz1", "gk": "Plane"}]},
    {"name": "Next", "components": [{"type": "Button", "onClick": [{"target": "Image", "method": "ne"}]}]}
  ]})");
  world = std::make_unique<World>(registry, content.Settings());
  world->LoadSceneNow("Race");
  world->Frame(kFrame);
  world->Find("Next")->GetComponent<Button>()->Click();
  EXPECT_EQ(SceneAfterFrame(), "DemoScene 1");
}

}  // namespace
}  // namespace moto::frontend
