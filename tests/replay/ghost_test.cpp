// Ghosts: which runs are kept, and a kept run ridden along without touching the live race.

#include <sstream>

#include <gtest/gtest.h>

#include "apps/moto/race_autopilot.h"
#include "apps/moto/race_tape.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/state_hash.h"
#include "replay/ghost.h"
#include "support/shipped_phone.h"
#include "support/test_content.h"

namespace moto::replay::test {
namespace {

/// A recording with no frames that ends as `result` after `seconds`.
void WriteRun(const std::filesystem::path& file, const char* mode, const char* result, double seconds) {
  Header h;
  h.mode = mode;
  h.level = 1;
  h.scene = "DemoScene";
  h.contentHash = ContentListHash(h.content);
  Summary s;
  s.result = result;
  s.resultTime = seconds;
  s.bikes = {{"ZelvoPolice Bike", 40, 170}};
  Writer w;
  ASSERT_TRUE(w.Open(file, h));
  ASSERT_TRUE(w.Finish(s));
}

double KeptTime(const GhostStore& store) {
  auto kept = store.Load("DemoScene");
  return kept ? kept->summary->resultTime : -1;
}

TEST(GhostStore, KeepsTheFastestFinishedSoloRunOnly) {
  struct Offer {
    const char* mode;
    const char* result;
    double seconds;
    bool replaces;
    double keptAfter;
  };
  const Offer offers[] = {
      {"solo", "Lost", 80, false, -1},      // the clock ran out: no ghost
      {"solo", "You Win", 70, true, 70},    // the first finished run
      {"solo", "You Win", 75, false, 70},   // slower
      {"ai", "You Win", 50, false, 70},     // a race against the computer is no solo run
      {"solo", "You Win", 64.5, true, 64.5},
      {"solo", "Lost", 10, false, 64.5},    // a crash into a lost zone, early: not a best
  };
  moto::test::TempDir dir;
  GhostStore store(dir.path() / "ghosts", MOTO_CONTENT_DIR);
  for (const Offer& o : offers) {
    SCOPED_TRACE(std::string(o.mode) + " " + o.result + " " + std::to_string(o.seconds));
    WriteRun(dir.path() / "run.replay", o.mode, o.result, o.seconds);
    EXPECT_EQ(store.Offer(dir.path() / "run.replay"), o.replaces);
    EXPECT_EQ(KeptTime(store), o.keptAfter);
  }
  EXPECT_EQ(GhostStore::BesidePreferences("/home/p/.local/share/moto/prefs.json"), "/home/p/.local/share/moto/ghosts");
}

TEST(GhostStore, AKeptRunOfOtherContentIsNotRiddenAndMayBeReplaced) {
  moto::test::TempDir dir;
  GhostStore store(dir.path(), MOTO_CONTENT_DIR);
  Header h;
  h.mode = "solo";
  h.scene = "DemoScene";
  h.content = {{"scene", "DemoScene", 12345}};  // not what the folder holds
  h.contentHash = ContentListHash(h.content);
  Summary s;
  s.result = "You Win";
  s.resultTime = 30;
  s.bikes = {{"ZelvoPolice Bike", 40, 170}};
  Writer w;
  ASSERT_TRUE(w.Open(store.FileFor("DemoScene"), h));
  ASSERT_TRUE(w.Finish(s));
  std::string why;
  EXPECT_FALSE(store.Load("DemoScene", &why));
  EXPECT_NE(why.find("recorded with other content: scene \"DemoScene\" is not the one recorded"), std::string::npos) << why;
  WriteRun(dir.path() / "run.replay", "solo", "You Win", 66);
  EXPECT_TRUE(store.Offer(dir.path() / "run.replay"));
  EXPECT_EQ(KeptTime(store), 66);
}

/// Rides level 1 solo in a window's way (scene loads through the tape), `rider` on the stick.
struct SoloRun {
  SoloRun(const std::filesystem::path& ghosts, InputSource& rider, std::ostream& log, double seconds) {
    moto::test::ShippedPhone phone;
    World& world = *phone.world;
    apps::RaceTape tape({}, GhostStore(ghosts, MOTO_CONTENT_DIR), rider, log);
    world.onSceneLoaded = [&](World& w) {
      tape.SceneLoaded(w);
      w.SetInputSource(&tape.input());
    };
    world.LoadSceneNow("DemoScene");
    hadGhost = tape.ghost() != nullptr;
    const std::size_t objects = world.objects().size();
    while (world.time().time() < seconds) {
      world.Frame(1.0f / 60);
      tape.AfterFrame(world);
      if (GhostRider* g = tape.ghost()) ghostTime = g->time();
    }
    objectsAdded = static_cast<int>(world.objects().size()) - static_cast<int>(objects);
    finalHash = PhysicsStateHash(world);
    tape.Close();
    world.SetInputSource(nullptr);
  }
  bool hadGhost = false;
  double ghostTime = 0;
  int objectsAdded = 0;
  std::uint64_t finalHash = 0;
};

TEST(Ghost, AFinishedRunIsKeptAndRidesAlongTheNextWithoutTouchingIt) {
  moto::test::TempDir dir;
  std::ostringstream log;
  apps::StickAutopilot thumb("ZelvoPolice Bike");
  ScriptedInput idle([](World&, InputState&) {});
  const SoloRun first(dir.path(), thumb, log, 170);  // finishes in about two and a half minutes
  EXPECT_FALSE(first.hadGhost);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "DemoScene.replay")) << log.str();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DemoScene.replay.run"));

  const SoloRun alone(dir.path() / "none", idle, log, 5);
  const SoloRun withGhost(dir.path(), idle, log, 5);
  EXPECT_TRUE(withGhost.hadGhost);
  EXPECT_NEAR(withGhost.ghostTime, 5, 0.05);  // in step with the race
  // The ghost lives on a phone of its own: the race has the same objects and the same physics.
  EXPECT_EQ(withGhost.objectsAdded, alone.objectsAdded);
  EXPECT_EQ(withGhost.finalHash, alone.finalHash);
  // The idle rider did not finish: the kept run stays.
  EXPECT_NE(log.str().find("ghost: the best run of DemoScene rides along"), std::string::npos);
  const auto kept = log.str().find("ghost: a new best run kept");
  EXPECT_NE(kept, std::string::npos);
  EXPECT_EQ(kept, log.str().rfind("ghost: a new best run kept"));
}

}  // namespace
}  // namespace moto::replay::test
