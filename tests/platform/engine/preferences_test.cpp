/*
 * Checks that a Preferences store keeps whole numbers in one JSON file and loses neither them nor
 * a file it cannot read. The usual path is to prepare the file, open a store on it, read or set
 * values, save by Flush or by letting the store go out of scope, and open a second store to see
 * what reached the disk. The Log passed in shows what the store complained about. The last two
 * tests fork processes that save without pause, and check that a reader meets whole files
 * throughout.
 */
#include "platform/engine/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <climits>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace moto {
namespace {

namespace fs = std::filesystem;

// Every key the game stores.
const std::vector<std::string> kGameKeys = {"ai", "wjsl", "y", "t", "fs", "r", "fjlb", "ad"};

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file; the two-process
// test counts either as a bad read.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives 0 when the file is not there, so a caller has to rule out 0 before it compares two
// results.
ino_t Inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// += joins to the file name itself, where / would start a new path part: prefs.json with 1 becomes
// prefs.json.damaged-1.
fs::path Aside(const fs::path& file, int n) {
  fs::path aside = file;
  aside += ".damaged-" + std::to_string(n);
  return aside;
}

// Gives each test an empty folder of its own and a log. The folder goes in TearDown, after the
// test body's stores have closed and done their last save.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "moto-prefs-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer it is given, so pattern must be a
    // writable string and holds the real folder afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path file() const { return folder_ / "prefs.json"; }

  fs::path folder_;
  Log log_;
};

TEST_F(PreferencesTest, FirstLaunchReadsEveryKeyAsZeroAndWritesNothing) {
  {
    Preferences prefs(file(), log_);
    for (const auto& key : kGameKeys) EXPECT_EQ(prefs.GetInt(key), 0) << key;
    EXPECT_FALSE(prefs.dirty());
    prefs.Flush();
  }
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_FALSE(fs::exists(file())) << "nothing was written, so there is nothing to save";
}

TEST_F(PreferencesTest, WritesAreSeenAtOnceAndSurviveANewStore) {
  {
    Preferences prefs(file(), log_);
    prefs.SetInt("r", 4);
    EXPECT_EQ(prefs.GetInt("r"), 4);
    prefs.SetInt("r", 3);
    prefs.SetInt("R", -7);  // keys are case-sensitive
    prefs.SetInt("y", INT_MAX);
    prefs.SetInt("t", INT_MIN);
    EXPECT_EQ(prefs.GetInt("r"), 3);
    EXPECT_EQ(prefs.GetInt("R"), -7);
    EXPECT_TRUE(prefs.dirty());
    prefs.Flush();
    EXPECT_FALSE(prefs.dirty());
    prefs.SetInt("fs", 2);  // left pending: closing the store must save it
  }
  Preferences again(file(), log_);
  EXPECT_EQ(again.GetInt("r"), 3);
  EXPECT_EQ(again.GetInt("R"), -7);
  EXPECT_EQ(again.GetInt("y"), INT_MAX);
  EXPECT_EQ(again.GetInt("t"), INT_MIN);
  EXPECT_EQ(again.GetInt("fs"), 2);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PreferencesTest, RewritingTheSameValueEveryFrameNeverSaves) {
  Preferences prefs(file(), log_);
  prefs.SetInt("r", 0);
  EXPECT_FALSE(prefs.dirty()) << "0 on a key never written reads the same as before";
  prefs.SetInt("r", 2);
  prefs.Flush();
  // Every save renames a fresh file into place, so the same inode means no save happened.
  const ino_t saved = Inode(file());
  ASSERT_NE(saved, 0u);
  for (int frame = 0; frame < 100; ++frame) {
    prefs.SetInt("r", 2);
    EXPECT_FALSE(prefs.dirty());
    prefs.Flush();
  }
  EXPECT_EQ(Inode(file()), saved);
  prefs.SetInt("r", 3);
  EXPECT_TRUE(prefs.dirty());
}

TEST_F(PreferencesTest, InMemoryStoreKeepsValuesButHasNothingToSave) {
  Preferences prefs({}, log_);
  prefs.SetInt("y", 4);
  EXPECT_EQ(prefs.GetInt("y"), 4);
  EXPECT_FALSE(prefs.dirty());
  prefs.Flush();
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndTheStoreStartsAtDefaults) {
  // bytes is a std::string because one case starts with a zero byte, which would end a plain C
  // string. The name also serves as the case's folder. Three number cases sit just past a limit:
  // 2147483648 is INT_MAX + 1, -2147483649 is INT_MIN - 1 and 18446744073709551616 is 2^64, one
  // more than an unsigned 64-bit integer can hold.
  struct Case {
    const char* name;
    std::string bytes;
  };
  // "fs" is valid in every case and sorts before the bad "r": a damaged file must not half load.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"garbage", std::string("\x00\xff\x13 not a store\n", 16)},
      {"truncated", R"({"format": 1, "ints": {"fs": 2, "r": 3)"},
      {"not an object", R"([{"format": 1}])"},
      {"no format version", R"({"ints": {"fs": 2, "r": 3}})"},
      {"unknown format version", R"({"format": 2, "ints": {"fs": 2, "r": 3}})"},
      {"ints not an object", R"({"format": 1, "ints": [2, 3]})"},
      {"string value", R"({"format": 1, "ints": {"fs": 2, "r": "3"}})"},
      {"fractional value", R"({"format": 1, "ints": {"fs": 2, "r": 2.5}})"},
      {"boolean value", R"({"format": 1, "ints": {"fs": 2, "r": true}})"},
      {"null value", R"({"format": 1, "ints": {"fs": 2, "r": null}})"},
      {"above int32", R"({"format": 1, "ints": {"fs": 2, "r": 2147483648}})"},
      {"below int32", R"({"format": 1, "ints": {"fs": 2, "r": -2147483649}})"},
      {"beyond 64 bits", R"({"format": 1, "ints": {"fs": 2, "r": 18446744073709551616}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the number 1 free, so the file set aside is expected at
    // .damaged-1 every time.
    const fs::path folder = folder_ / c.name;
    fs::create_directory(folder);
    const fs::path damaged = folder / "prefs.json";
    WriteBytes(damaged, c.bytes);
    Log log;
    Preferences prefs(damaged, log);

    for (const auto& key : kGameKeys) EXPECT_EQ(prefs.GetInt(key), 0) << key;
    EXPECT_FALSE(prefs.dirty());
    EXPECT_FALSE(fs::exists(damaged));
    EXPECT_EQ(ReadBytes(Aside(damaged, 1)), c.bytes);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(damaged.string()), std::string::npos) << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find(Aside(damaged, 1).string()), std::string::npos) << log.lines()[0].text;
  }
}

TEST_F(PreferencesTest, UnreadableFileIsKeptAsideWithItsContents) {
  fs::create_directory(file());  // opens, but cannot be read as a file
  WriteBytes(file() / "inside", "still here");
  {
    Preferences prefs(file(), log_);
    EXPECT_EQ(prefs.GetInt("y"), 0);
    prefs.SetInt("y", 2);
  }
  EXPECT_EQ(ReadBytes(Aside(file(), 1) / "inside"), "still here");
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].text.find(Aside(file(), 1).string()), std::string::npos) << log_.lines()[0].text;
  EXPECT_EQ(Preferences(file(), log_).GetInt("y"), 2);
}

TEST_F(PreferencesTest, APipeInTheFilesPlaceIsKeptAsideNotWaitedOn) {
  // Opened to be read, a pipe waits for a writer: the game would never have started.
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  {
    Preferences prefs(file(), log_);
    EXPECT_EQ(prefs.GetInt("y"), 0);
    prefs.SetInt("y", 2);
  }
  // The check is on the kind of file, as reading the pipe here would wait too.
  EXPECT_TRUE(fs::is_fifo(Aside(file(), 1)));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].text.find("is a named pipe, not a file"), std::string::npos) << log_.lines()[0].text;
  EXPECT_EQ(Preferences(file(), log_).GetInt("y"), 2);
}

TEST_F(PreferencesTest, KeptAsideFileNeverReplacesAnEarlierOne) {
  WriteBytes(Aside(file(), 1), "kept from an earlier launch");
  WriteBytes(file(), "not json");
  {
    Preferences prefs(file(), log_);
    prefs.SetInt("y", 1);
  }
  EXPECT_EQ(ReadBytes(Aside(file(), 1)), "kept from an earlier launch");
  // Number 1 was taken, so the store moved on to the next free one.
  EXPECT_EQ(ReadBytes(Aside(file(), 2)), "not json");
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].text.find(Aside(file(), 2).string()), std::string::npos) << log_.lines()[0].text;

  Preferences again(file(), log_);
  EXPECT_EQ(again.GetInt("y"), 1);
  EXPECT_EQ(log_.lines().size(), 1u) << "the store's own new file loads cleanly";
}

TEST_F(PreferencesTest, FailedSaveIsLoggedOnceAndRetriedByALaterFlush) {
  const fs::path profile = folder_ / "profile";
  const fs::path nested = profile / "prefs.json";
  // The store is opened before the blocking file is made, so it finds nothing there and logs
  // nothing; the single line counted below is the failed save.
  Preferences prefs(nested, log_);
  WriteBytes(profile, "a file where the profile folder should be");
  prefs.SetInt("y", 3);
  for (int frame = 0; frame < 10; ++frame) prefs.Flush();
  EXPECT_TRUE(prefs.dirty());
  ASSERT_EQ(log_.lines().size(), 1u) << "a disk that stays broken is reported once, not every frame";
  EXPECT_EQ(log_.lines()[0].level, LogLevel::Error);
  EXPECT_NE(log_.lines()[0].text.find(nested.string()), std::string::npos) << log_.lines()[0].text;

  // With the blocker gone there is no profile folder at all, so the save that now succeeds has to
  // create it first. The value 3 was still pending from the failed tries.
  fs::remove(profile);
  prefs.Flush();
  EXPECT_FALSE(prefs.dirty());
  Log fresh;
  EXPECT_EQ(Preferences(nested, fresh).GetInt("y"), 3);
  EXPECT_TRUE(fresh.lines().empty());
}

TEST_F(PreferencesTest, TheFirstFailedSaveIsToldOnTheConsoleOnce) {
  const fs::path profile = folder_ / "profile";
  WriteBytes(profile, "a file where the profile folder should be");
  Preferences prefs(profile / "prefs.json", log_);
  prefs.SetInt("y", 3);
  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 10; ++frame) prefs.Flush();
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("could not save preferences to \"" + (profile / "prefs.json").string() + "\""), std::string::npos)
      << console;
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
  EXPECT_TRUE(prefs.dirty()) << "and it is tried again";
}

TEST_F(PreferencesTest, AFileBeyondTheSizeOfAStoreIsTreatedAsDamaged) {
  // The first file is valid JSON, but its 2097152 spaces take it past the limit of 1048576 bytes,
  // so reading y as 0 shows that the size was the reason. The second has no useful size to look
  // up: /dev/zero hands out bytes for as long as it is read, so the limit has to hold while
  // reading.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a file of 2 MB", [](const fs::path& f) { WriteBytes(f, R"({"format": 1, "ints": {"y": 3}, "pad": ")" + std::string(2 << 20, ' ') + "\"}"); }},
      {"a link to a device that never ends", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / c.name;
    fs::create_directory(folder);
    const fs::path f = folder / "prefs.json";
    c.make(f);
    Log log;
    Preferences prefs(f, log);
    EXPECT_EQ(prefs.GetInt("y"), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("is larger than 1048576 bytes"), std::string::npos) << log.lines()[0].text;
    EXPECT_TRUE(fs::is_symlink(Aside(f, 1)) || fs::exists(Aside(f, 1))) << "set aside, as any damaged file";
  }
}

// A writer of the shared-file test: saves over and over until it is killed.
[[noreturn]] void RunSaver(const fs::path& file, int id) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  Log log;
  Preferences prefs(file, log);
  // Sets every game key once; with writer and count that makes the ten keys the reader expects in
  // each file.
  for (std::size_t i = 0; i < kGameKeys.size(); ++i) prefs.SetInt(kGameKeys[i], static_cast<int>(i) + 1);
  for (int n = 1;; ++n) {
    prefs.SetInt("writer", id);
    prefs.SetInt("count", n);
    prefs.Flush();
  }
}

TEST_F(PreferencesTest, TwoProcessesSavingOneFileNeverShowAReaderAnEmptyOrMixedFile) {
  {
    // Leaves a file with all ten keys before the writers start, so the reader has a whole file to
    // find from its first read.
    Preferences first(file(), log_);
    for (const auto& key : kGameKeys) first.SetInt(key, 1);
    first.SetInt("writer", 3);
    first.SetInt("count", 1);
  }
  pid_t writers[2];
  for (int i = 0; i < 2; ++i) {
    writers[i] = ::fork();
    ASSERT_GE(writers[i], 0);
    // RunSaver does not return, so a child never goes on into the loop or the test's own checks.
    if (writers[i] == 0) RunSaver(file(), i + 1);
  }
  int bad = 0, reads = 0;
  std::string example;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (; reads < 20000 && std::chrono::steady_clock::now() < until; ++reads) {
    Log log;
    const std::string bytes = ReadBytes(file());
    // The false makes parse return a discarded value instead of throwing, so half a file is
    // counted like any other bad read.
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.contains("ints") || doc["ints"].size() != kGameKeys.size() + 2) {
      if (bad++ == 0) example = bytes.substr(0, 200);
    }
  }
  for (pid_t w : writers) {
    ::kill(w, SIGKILL);
    ::waitpid(w, nullptr, 0);
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads, for example: \"" << example << "\"";
  EXPECT_GT(reads, 1000);
}

// The writer of the kill test: counts up from what the file holds, saving a pair of keys that
// must always agree, until it is killed.
[[noreturn]] void RunWriter(const fs::path& file) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died mid-loop
  Log log;
  Preferences prefs(file, log);
  // _exit leaves without running destructors, so the store does not save on the way out. The codes
  // 2, 3 and 4 tell a bad load, a failed save and a finished count apart in the parent's message.
  if (!log.lines().empty()) ::_exit(2);
  // The game's own keys make the file about as large as a real one.
  for (std::size_t i = 0; i < kGameKeys.size(); ++i) prefs.SetInt(kGameKeys[i], static_cast<int>(i) + 1);
  // 0 when no earlier writer got as far as a save, otherwise the last saved count, so the number
  // rises across all the processes.
  const int start = prefs.GetInt("count");
  for (int n = start + 1; n <= start + 1'000'000; ++n) {
    // Both keys are set before the one Flush, so a saved file holds a matching pair, such as 41
    // and -41; a mismatch would mean a file put together from two saves.
    prefs.SetInt("count", n);
    prefs.SetInt("check", -n);
    prefs.Flush();
    if (prefs.dirty()) ::_exit(3);
  }
  ::_exit(4);
}

TEST_F(PreferencesTest, WriterKilledAtRandomMomentsAlwaysLeavesAWholeFile) {
  constexpr int kKills = 1000;
  // Only a guard against a hang; the loop normally ends on the count.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The fixed seed repeats the delays, though not the exact point a kill hits. A delay near 0 can
  // strike before the store is open, a longer one during a save.
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> delay_us(0, 3000);

  int last = 0;
  int kills = 0;
  int advanced = 0;
  for (; kills < kKills && std::chrono::steady_clock::now() < give_up; ++kills) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) RunWriter(file());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    // Waiting until the writer is gone means it cannot touch the file while the parent reads it.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself with status " << WEXITSTATUS(status);

    Log log;
    Preferences prefs(file(), log);
    ASSERT_TRUE(log.lines().empty()) << "after kill " << kills << ": " << log.lines().front().text;
    const int n = prefs.GetInt("count");
    // Holds from the first round on: with no file yet both keys read 0. After 41 was saved, a kill
    // during the next save may leave 41 or 42, but not less.
    ASSERT_EQ(prefs.GetInt("check"), -n) << "after kill " << kills;
    ASSERT_GE(n, last) << "after kill " << kills;
    if (n > last) ++advanced;
    last = n;
  }
  // No load may have treated a file as damaged, neither the writers' nor the parent's.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
  EXPECT_GT(last, 0) << "values written by the killed processes must reach this one";
  std::printf("kill test: %d kills, count reached %d, %d kills advanced it\n", kills, last, advanced);
}

}  // namespace
}  // namespace moto
