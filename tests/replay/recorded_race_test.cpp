// Whole races recorded and replayed: the re-simulation is the same race, a changed physics
// constant or changed content is caught, and a killed recording still replays as far as it got.

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/moto/online_job.h"
#include "apps/moto/race_job.h"
#include "game/phone.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "replay/replay_phone.h"
#include "support/shipped_phone.h"
#include "support/test_content.h"

namespace moto::replay::test {
namespace {

// The path goes in as RunShippedRace's `record` argument, which records nothing when it is empty.
// A race that fails to run is reported there with EXPECT, so the caller still gets a report back
// and goes on.
apps::RaceReport Record(const std::filesystem::path& file, int level, const char* mode, const char* rider,
                        std::uint64_t seed = 1) {
  return moto::test::RunShippedRace(level, mode, rider, seed, file.string());
}

// The default is the shipped content the races were recorded on. The content test passes an edited
// copy instead.
ReplayOptions Content(const std::filesystem::path& dir = MOTO_CONTENT_DIR) {
  ReplayOptions o;
  o.contentDir = dir;
  return o;
}

struct Ride {
  int level;
  const char* mode;
  const char* rider;
};

TEST(RecordedRace, EveryLevelInEveryModeReplaysAsTheSameRace) {
  const Ride rides[] = {{1, "solo", "autopilot"}, {1, "ai", "autopilot"}, {2, "ai", "autopilot"},
                        {3, "ai", "autopilot"}, {2, "ai", "idle"}};
  moto::test::TempDir dir;
  // Each ride records over the same race.replay, so it has to be verified before the next one
  // starts.
  for (const Ride& ride : rides) {
    SCOPED_TRACE("level " + std::to_string(ride.level) + " " + ride.mode + " " + ride.rider);
    const auto file = dir.path() / "race.replay";
    const apps::RaceReport recorded = Record(file, ride.level, ride.mode, ride.rider);
    // An empty result would also equal an empty replayed one, so the comparison below means
    // something only once this holds.
    ASSERT_FALSE(recorded.result.empty());
    const Outcome o = Verify(file, Content());
    EXPECT_EQ(o.verdict, Outcome::Verdict::Same) << o.line;
    EXPECT_EQ(o.replayed.result, recorded.result);
    EXPECT_EQ(o.replayed.clock, recorded.clock);
    // Every frame's fold and a full check once a second were compared.
    EXPECT_GT(o.checks, o.frames + static_cast<std::int64_t>(o.raceSeconds) - 2);
  }
}

TEST(RecordedRace, ChangedGravityIsCaughtAtTheFirstFrameItActsIn) {
  moto::test::TempDir dir;
  const auto file = dir.path() / "race.replay";
  Record(file, 1, "solo", "autopilot");
  // Read once and shared: both gravity cases and the final Verify replay this same parsed
  // recording, each on its own phone.
  const ReadResult read = ReadReplay(file);
  ASSERT_EQ(read.status, ReadStatus::Complete) << read.message;
  struct Case {
    std::int64_t changeAfter;  // frames run before gravity changes
  };
  // 0 changes gravity before any frame has run; 777 first needs 777 steps to succeed, so the
  // change lands in the middle of a race already under way.
  for (const Case c : {Case{0}, Case{777}}) {
    SCOPED_TRACE("gravity changed after frame " + std::to_string(c.changeAfter));
    ReplayPhone phone(read.replay, Content());
    ASSERT_EQ(phone.error(), "");
    while (phone.frame() < c.changeAfter) ASSERT_TRUE(phone.Step());
    PhysicsWorld::Of(phone.world()).SetGravity({0, -9.7f, 0});
    // -1 means no mismatch so far. The new gravity has not acted in a frame yet, and the frames
    // before it matched.
    EXPECT_EQ(phone.mismatch().frame, -1);
    // Waits for the object's name, not just for a frame number. However many steps that takes, the
    // frame reported below must still be the first that differed.
    while (phone.Step() && phone.mismatch().object.empty()) {
    }
    // Gravity set when frame() is 777 first acts in frame 778, and set at 0 it acts in frame 1.
    EXPECT_EQ(phone.mismatch().frame, c.changeAfter + 1);
    EXPECT_EQ(phone.mismatch().object, "\"ZelvoPolice Bike\"");
  }
  // The same through the program's own override.
  ReplayOptions heavier = Content();
  // The hook changes gravity before the first step, so the verdict line has to name frame 1, which
  // ends at 0.02 s.
  heavier.afterLoad = [](World& w) { PhysicsWorld::Of(w).SetGravity({0, -10.5f, 0}); };
  const Outcome o = Verify(read, heavier);
  EXPECT_EQ(o.verdict, Outcome::Verdict::Differs);
  EXPECT_NE(o.line.find("differs from frame 1 (0.02 s)"), std::string::npos) << o.line;
  EXPECT_NE(o.line.find("\"ZelvoPolice Bike\""), std::string::npos) << o.line;
}

TEST(RecordedRace, EveryPhoneOfAFourPhoneOnlineRaceReplaysAsTheSameRace) {
  moto::test::TempDir dir;
  apps::OnlineOptions options;
  options.players = 4;
  options.record = dir.path().string();
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  // Declared outside the block so that the results outlive the session, which is gone before the
  // first file is replayed.
  std::vector<std::string> results;
  {
    apps::OnlineSession session(options, phone);
    ASSERT_EQ(session.error(), "");
    std::string why;
    ASSERT_TRUE(session.GatherAndStart(why)) << why;
    ASSERT_TRUE(session.Race());
    // The files are read only after this has succeeded; a recording not yet finished could read
    // back as cut short.
    ASSERT_TRUE(session.FinishRecordings(why)) << why;
    for (int i = 0; i < session.count(); ++i) results.push_back(session.Report(i).result);
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("phone " + std::to_string(i + 1));
    // File names count from 1 while the results count from 0: results[0] belongs to phone1.replay.
    const Outcome o = Verify(dir.path() / ("phone" + std::to_string(i + 1) + ".replay"), Content());
    EXPECT_EQ(o.verdict, Outcome::Verdict::Same) << o.line;
    EXPECT_EQ(o.replayed.result, results[static_cast<std::size_t>(i)]);
    // Keeps a recording of almost nothing from passing as the same race.
    EXPECT_GT(o.frames, 1000);
  }
}

/// A copy of the game's content that a case may edit.
class ContentCopy {
 public:
  // Copies three whole folders and one file; `recursive` matters only for the folders. A failed
  // copy throws, so no case runs on half the content.
  ContentCopy() {
    for (const char* part : {"scenes", "templates", "settings", "build.json"})
      std::filesystem::copy(std::filesystem::path(MOTO_CONTENT_DIR) / part, dir_.path() / part,
                            std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // Parsing throws when the file is missing or is not JSON, which fails the test before anything
  // is written back.
  nlohmann::json Read(const std::string& file) const {
    std::ifstream in(dir_.path() / file);
    return nlohmann::json::parse(in);
  }
  // Replaces the whole file. An indent of -1 puts everything on one line, while 4 spreads it out,
  // so the same JSON can be stored as different bytes. It is const because only the disk changes,
  // which lets the edits take a const ContentCopy.
  void Write(const std::string& file, const nlohmann::json& j, int indent) const {
    std::ofstream(dir_.path() / file) << j.dump(indent);
  }

 private:
  moto::test::TempDir dir_;
};

TEST(RecordedRace, IsRefusedOnlyWhenContentItLoadedChanged) {
  moto::test::TempDir dir;
  const auto file = dir.path() / "race.replay";
  Record(file, 1, "solo", "autopilot");
  struct Case {
    const char* name;
    std::function<void(const ContentCopy&)> edit;
    Outcome::Verdict verdict;
    const char* says;
  };
  // One object more in a scene's file.
  auto extraObjectIn = [](std::string file) {
    // `file` is captured by value, since the edit runs long after extraObjectIn has returned.
    return [file](const ContentCopy& c) {
      auto j = c.Read(file);
      j["objects"].push_back({{"name", "Extra"}});
      c.Write(file, j, -1);
    };
  };
  // The first case rewrites the scene with other spacing but equal JSON and must still pass, so
  // the content hash cannot depend on layout. The next two change scenes this race never loads.
  // The last three touch what it did load, including a template first needed in mid-race.
  const Case cases[] = {
      {"the race's scene laid out anew", [](const ContentCopy& c) { c.Write("scenes/DemoScene.json", c.Read("scenes/DemoScene.json"), 4); },
       Outcome::Verdict::Same, "same race"},
      {"another level's scene changed", extraObjectIn("scenes/DemoScene 2.json"), Outcome::Verdict::Same, "same race"},
      {"the menu changed", extraObjectIn("scenes/DemoScene 3.json"), Outcome::Verdict::Same, "same race"},
      {"the race's scene changed", extraObjectIn("scenes/DemoScene.json"), Outcome::Verdict::Refused, "recorded with other content (content hash "},
      {"the bike changed",
       [](const ContentCopy& c) {
         auto j = c.Read("templates/Police Bike.json");
         j["name"] = "Renamed";
         c.Write("templates/Police Bike.json", j, -1);
       },
       Outcome::Verdict::Refused, "template \"Police Bike\" is not the one recorded"},
      {"the smoke, first used during the race, gone",
       [](const ContentCopy& c) { std::filesystem::remove(c.dir() / "templates/Wheel Smoke.json"); },
       Outcome::Verdict::Refused, "template \"Wheel Smoke\" is missing here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one edit cannot decide the verdict of the next.
    ContentCopy copy;
    c.edit(copy);
    const Outcome o = Verify(file, Content(copy.dir()));
    EXPECT_EQ(o.verdict, c.verdict) << o.line;
    EXPECT_NE(o.line.find(c.says), std::string::npos) << o.line;
  }
}

TEST(RecordedRace, TruncatedFileReplaysUpToItsLastWholeFrameAndSaysItIsCutShort) {
  moto::test::TempDir dir;
  const auto file = dir.path() / "race.replay";
  Record(file, 2, "ai", "autopilot");
  const auto size = std::filesystem::file_size(file);
  for (const double keep : {0.37, 0.81}) {
    SCOPED_TRACE("kept " + std::to_string(keep));
    // The second pass finds the cut file of the first, hence overwrite_existing. Copying from the
    // whole recording each time makes both fractions count from the full size.
    std::filesystem::copy_file(file, dir.path() / "cut.replay", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(dir.path() / "cut.replay", static_cast<std::uintmax_t>(keep * double(size)));
    const Outcome o = Verify(dir.path() / "cut.replay", Content());
    EXPECT_EQ(o.verdict, Outcome::Verdict::CutShort) << o.line;
    // The frame named in the message must be the number of frames actually replayed, not the
    // number once recorded.
    EXPECT_NE(o.line.find("cut short after frame " + std::to_string(o.frames)), std::string::npos) << o.line;
    EXPECT_NE(o.line.find("every check up to there passed"), std::string::npos) << o.line;
    EXPECT_GT(o.frames, 500);
  }
}

#ifdef MOTO_PROGRAM
TEST(RecordedRace, AKilledRecordingLeavesAFileThatReplaysAsFarAsItGot) {
  moto::test::TempDir dir;
  const auto file = dir.path() / "killed.replay";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A long race: the idle rider never finishes, the computer takes a while.
    execl(MOTO_PROGRAM, MOTO_PROGRAM, "race", "--level", "3", "--rider", "idle", "--json", "--record", file.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit ends the child without running the exit handlers it
    // inherited from the test process, and the parent then sees a normal exit and fails at
    // WIFSIGNALED.
    _exit(127);
  }
  // Killed once a few seconds of race are on disk, in the middle of whatever it was doing.
  for (int k = 0; k < 20000; ++k) {
    // The file may not exist yet. On error file_size returns the largest value there is, which is
    // also above 6000, so the error code has to be checked as well. 20000 rounds of 100
    // microseconds wait at least two seconds.
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) > 6000 && !ec) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(child, SIGKILL);
  int status = 0;
  // Besides reaping the child, this makes sure it is dead and no longer writing when the file is
  // read.
  waitpid(child, &status, 0);
  // A child that had already exited stays waitable, so kill changes nothing and the status shows a
  // normal exit instead of a signal.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the race ended before it could be killed";
  const Outcome o = Verify(file, Content());
  EXPECT_EQ(o.verdict, Outcome::Verdict::CutShort) << o.line;
  EXPECT_NE(o.line.find("cut short"), std::string::npos) << o.line;
  EXPECT_GT(o.frames, 0);
  // One fold per frame alone would make the two equal; more means that at least one full check was
  // on disk too.
  EXPECT_GT(o.checks, o.frames);
}
#endif

}  // namespace
}  // namespace moto::replay::test
