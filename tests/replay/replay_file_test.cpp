// The replay file on its own: what is written reads back bit for bit, and a file that is not a
// whole replay of this version is told apart by what is wrong with it.

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <random>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "replay/replay_file.h"
#include "support/test_content.h"

namespace moto::replay::test {
namespace {

// The values are picked to show loss: 12.34 has no exact binary form and would change if stored as
// a float, and 0xfeed shifted by 40 needs 56 bits, so a 32-bit hash field would drop it. The hash
// is taken after the content list is filled, because it covers that list.
Header SomeHeader() {
  Header h;
  h.recordedBy = "test";
  h.mode = "ai";
  h.level = 2;
  h.scene = "DemoScene 1";
  h.seed = 99;
  h.randomDraws = 3;
  h.clock.time = 12.34;
  h.clock.accumulator = 0.005;
  h.clock.frameCount = 617;
  h.prefs = {{"ai", 1}, {"y", 3}};
  h.content = {{"scene", "DemoScene 1", 0x1234}, {"template", "RaceScreen", 0xfeedull << 40}};
  h.contentHash = ContentListHash(h.content);
  h.player = "autopilot";
  return h;
}

/// Frames that exercise every field, each changing something the one before did not.
std::vector<Frame> SomeFrames() {
  std::vector<Frame> frames(8);
  // Frames start from the defaults, so input set in one frame is released in the next unless it is
  // set again. That makes the file record changes back to nothing as well. The folds run 7, 1007,
  // 2007 and so on.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i].dt = 0.02f;
    frames[i].fold = static_cast<std::uint16_t>(1000 * i + 7);
  }
  frames[1].input.vertical = 1;
  frames[1].input.keys = {"w", "l"};
  // Starts as a copy, so the keys and the vertical axis are held and only the fold and the stick
  // differ from the frame before.
  frames[2] = frames[1];
  frames[2].fold = 3;
  frames[2].input.stick = {0.9f, 1, 45, 50};
  frames[3].dt = 1.0f / 60;  // a window's frame
  frames[3].input.touches = {Touch{2, {10, 20}, {1, -1}, TouchPhase::Moved}};
  frames[4].messages = {{0x93, 0x01, 0x02}, {}};  // a message and a lost connection
  frames[5].content = {{"template", "Wheel Smoke", 77}};
  // The world hash has its top bit set, so it survives only as an unsigned 64-bit value. The three
  // object hashes go with the three names below.
  frames[6].check = StateCheck{0xabcdef0123456789ull, {1, 2, 3}};
  frames[6].objectNames = std::vector<std::string>{"a", "b/c", "d"};
  frames[7].input.mouseX = -0.5f;
  frames[7].input.clicks = {"Canvas/Image/Buttons/Pause"};
  frames[7].input.horizontal = -1;
  return frames;
}

// A fixed sample, not a tally of what a test writes: WrittenFile adds 160 frames and finishes with
// this same count of 8.
Summary SomeSummary() {
  Summary s;
  s.result = "Ai Win";
  s.clock = "01:02";
  s.resultTime = 199.5;
  s.frames = 8;
  s.finalHash = 42;
  s.bikes = {{"ZelvoPolice Bike", 51, 171.25f}};
  return s;
}

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes are read after Finish, once the last, partly filled chunk and the summary are in the
// file, and before the folder goes away on return. The 20 rounds of 8 make 160 frames.
std::vector<std::uint8_t> WrittenFile() {
  moto::test::TempDir dir;
  Writer w;
  EXPECT_TRUE(w.Open(dir.path() / "r.replay", SomeHeader()));
  // More frames than one chunk holds, so the file has several.
  for (int round = 0; round < 20; ++round)
    for (const Frame& f : SomeFrames()) w.Add(f);
  EXPECT_TRUE(w.Finish(SomeSummary()));
  return Bytes(dir.path() / "r.replay");
}

// Floats are compared exactly, with no tolerance, as a replay needs the very same bits. The
// ASSERTs guard what follows them: the touch loop indexes b by a's count, and b's check is
// dereferenced when a has one. A failed ASSERT leaves only this function, so the caller goes on to
// the next frame.
void ExpectSameFrame(const Frame& a, const Frame& b, std::size_t i) {
  SCOPED_TRACE("frame " + std::to_string(i));
  EXPECT_EQ(a.dt, b.dt);
  EXPECT_EQ(a.input.vertical, b.input.vertical);
  EXPECT_EQ(a.input.horizontal, b.input.horizontal);
  EXPECT_EQ(a.input.mouseX, b.input.mouseX);
  EXPECT_EQ(a.input.mouseY, b.input.mouseY);
  EXPECT_EQ(a.input.keys, b.input.keys);
  ASSERT_EQ(a.input.touches.size(), b.input.touches.size());
  for (std::size_t t = 0; t < a.input.touches.size(); ++t) {
    EXPECT_EQ(a.input.touches[t].fingerId, b.input.touches[t].fingerId);
    EXPECT_EQ(a.input.touches[t].position.x, b.input.touches[t].position.x);
    EXPECT_EQ(a.input.touches[t].deltaPosition.y, b.input.touches[t].deltaPosition.y);
    EXPECT_EQ(a.input.touches[t].phase, b.input.touches[t].phase);
  }
  EXPECT_EQ(a.input.stick, b.input.stick);
  EXPECT_EQ(a.input.clicks, b.input.clicks);
  EXPECT_EQ(a.messages, b.messages);
  EXPECT_EQ(a.content, b.content);
  EXPECT_EQ(a.fold, b.fold);
  ASSERT_EQ(a.check.has_value(), b.check.has_value());
  if (a.check) {
    EXPECT_EQ(a.check->world, b.check->world);
    EXPECT_EQ(a.check->objects, b.check->objects);
  }
  EXPECT_EQ(a.objectNames, b.objectNames);
}

TEST(ReplayFile, ReadsBackWhatWasWrittenBitForBit) {
  const ReadResult r = ParseReplay(WrittenFile());
  ASSERT_EQ(r.status, ReadStatus::Complete) << r.message;
  const Header& h = r.replay.header;
  EXPECT_EQ(h.scene, "DemoScene 1");
  EXPECT_EQ(h.seed, 99u);
  EXPECT_EQ(h.randomDraws, 3u);
  EXPECT_EQ(h.clock.time, 12.34);
  EXPECT_EQ(h.clock.accumulator, 0.005);
  EXPECT_EQ(h.clock.frameCount, 617);
  EXPECT_EQ(h.prefs, SomeHeader().prefs);
  EXPECT_EQ(h.content, SomeHeader().content);
  const std::vector<Frame> one = SomeFrames();
  ASSERT_EQ(r.replay.frames.size(), 20 * one.size());
  // The file repeats the 8 sample frames, so frame 83 must equal sample 3. This also covers the
  // step from a round's last frame back to its first.
  for (std::size_t i = 0; i < r.replay.frames.size(); ++i) ExpectSameFrame(r.replay.frames[i], one[i % one.size()], i);
  ASSERT_TRUE(r.replay.summary);
  EXPECT_EQ(r.replay.summary->result, "Ai Win");
  EXPECT_EQ(r.replay.summary->resultTime, 199.5);
  EXPECT_EQ(r.replay.summary->bikes, SomeSummary().bikes);
}

TEST(ReplayFile, AnUnchangedFrameTakesAFewBytes) {
  moto::test::TempDir dir;
  Writer w;
  ASSERT_TRUE(w.Open(dir.path() / "idle.replay", SomeHeader()));
  // Measured after Open, so that the header is left out of the count below.
  const auto before = std::filesystem::file_size(dir.path() / "idle.replay");
  Frame idle;
  idle.dt = 0.02f;
  idle.fold = 7;  // a fold that fits a byte
  for (int i = 0; i < 3000; ++i) w.Add(idle);  // a minute at 50 frames a second
  // Close, not Finish: no summary is added, and the growth comes from the frames alone.
  w.Close();
  // Three bytes for the frame (its fold), and the chunks' framing.
  EXPECT_LT(std::filesystem::file_size(dir.path() / "idle.replay") - before, 3000u * 9 / 2);
}

// `apply` bends a copy of a good file in place; `says` need only appear somewhere in the message.
struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  ReadStatus status;
  const char* says;
};

TEST(ReplayFile, EachKindOfBadFileIsToldApart) {
  const std::vector<std::uint8_t> good = WrittenFile();
  // The offsets follow the layout: 8 bytes of magic, a two-byte version with its low byte first,
  // then chunks of length, checksum and payload. Setting byte 9 to 1 therefore gives 1 + 256 =
  // 257. The first chunk starts at byte 10, so byte 13 is the top byte of its length, and 0x7f
  // there claims over two billion bytes. "hello" is shorter than the magic but differs from it, so
  // it is not a replay, while four correct bytes are a file cut short.
  const Damage cases[] = {
      {"empty", [](auto& b) { b.clear(); }, ReadStatus::CutShort, "cut short before its header"},
      {"half the magic", [](auto& b) { b.resize(4); }, ReadStatus::CutShort, "cut short before its header"},
      {"someone else's file", [](auto& b) { std::memcpy(b.data(), "PK\3\4", 4); }, ReadStatus::NotAReplay, "not a replay"},
      {"a text file", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, ReadStatus::NotAReplay, "not a replay"},
      {"format version 2", [](auto& b) { b[8] = 2; }, ReadStatus::OtherVersion, "format version 2; this program reads version 1"},
      {"format version 256", [](auto& b) { b[9] = 1; }, ReadStatus::OtherVersion, "format version 257"},
      {"a byte of the header flipped", [](auto& b) { b[30] ^= 0x40; }, ReadStatus::Damaged, "chunk 0 at byte 10 fails its checksum"},
      {"a byte of a frame flipped", [](auto& b) { b[b.size() / 2] ^= 1; }, ReadStatus::Damaged, "fails its checksum"},
      {"a chunk length gone wild", [](auto& b) { b[13] = 0x7f; }, ReadStatus::Damaged, "claims"},
      {"bytes after the summary", [](auto& b) { b.insert(b.end(), {9, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); },
       ReadStatus::Damaged, "fails its checksum"},
      {"the last byte gone", [](auto& b) { b.pop_back(); }, ReadStatus::CutShort, "the file ends inside a chunk"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so `good` stays whole for the next one.
    std::vector<std::uint8_t> bytes = good;
    c.apply(bytes);
    const ReadResult r = ParseReplay(bytes);
    EXPECT_EQ(r.status, c.status) << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

TEST(ReplayFile, ChecksummedChunkOfTheWrongShapeIsDamagedNotACrash) {
  // A chunk whose checksum holds but which no writer of ours would write: [1, "header"].
  std::vector<std::uint8_t> bytes(kMagic, kMagic + 8);
  // Version 1, low byte first. It has to be the version the reader accepts, or parsing would stop
  // before the chunk.
  bytes.insert(bytes.end(), {1, 0});
  // MessagePack: 0x92 opens an array of two, 0x01 is the number 1, and 0xa6 starts a string of six
  // bytes.
  const std::vector<std::uint8_t> payload = {0x92, 0x01, 0xa6, 'h', 'e', 'a', 'd', 'e', 'r'};
  // The usual CRC-32, worked out bit by bit here without the Writer: start from all ones, fold in
  // each byte low bit first, invert at the end. If it did not match the reader's, the chunk would
  // fail its checksum and the type check would never be reached.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : payload) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  // Length, then checksum, each as four bytes with the lowest first: the payload of 9 bytes gives
  // 9, 0, 0, 0.
  for (std::uint32_t v : {std::uint32_t(payload.size()), crc})
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  const ReadResult r = ParseReplay(bytes);
  EXPECT_EQ(r.status, ReadStatus::Damaged);
  EXPECT_NE(r.message.find("the header has the wrong type"), std::string::npos) << r.message;
}

TEST(ReplayFile, ValuesThatWouldStallAReplayAreRefusedAsDamaged) {
  struct Case {
    const char* name;
    std::function<void(Header&, Frame&)> bend;
    const char* says;
  };
  // Each case bends one value. A nanosecond step would need 20 million physics steps for one frame
  // of 0.02 s. NaN compares false with every limit, so a check that only looks for values too
  // small or too large would let it through.
  const Case cases[] = {
      {"a physics step of a nanosecond", [](Header& h, Frame&) { h.clock.fixedDeltaTime = 1e-9f; }, "the clock is out of range"},
      {"time a million times faster", [](Header& h, Frame&) { h.clock.timeScale = 1e6f; }, "the clock is out of range"},
      {"a clock that is not a number", [](Header& h, Frame&) { h.clock.time = std::nan(""); }, "the clock is out of range"},
      {"no frame length", [](Header& h, Frame&) { h.frameLength = 0; }, "the frame length is out of range"},
      {"a frame of a year", [](Header&, Frame& f) { f.dt = 3e7f; }, "a frame time is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    moto::test::TempDir dir;
    Header h = SomeHeader();
    Frame f;
    // Set before the bend, so that the cases that touch only the header still carry a valid frame.
    f.dt = 0.02f;
    c.bend(h, f);
    Writer w;
    // The writer takes the bent values without complaint. Refusing them is the reader's job, and
    // the checksums hold, so only the range checks can catch them.
    ASSERT_TRUE(w.Open(dir.path() / "bent.replay", h));
    w.Add(f);
    ASSERT_TRUE(w.Finish(SomeSummary()));
    const ReadResult r = ReadReplay(dir.path() / "bent.replay");
    EXPECT_EQ(r.status, ReadStatus::Damaged);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

TEST(ReplayFile, TruncatedAnywhereReadsUpToItsLastWholeChunk) {
  const std::vector<std::uint8_t> good = WrittenFile();
  const std::size_t frames = ParseReplay(good).replay.frames.size();
  // A fixed seed gives the same cuts on each run, so a failure can be repeated.
  std::mt19937 rng(19);
  // The longest cut is one byte short of the whole file, so something is missing each time; 0 is
  // the empty file.
  std::uniform_int_distribution<std::size_t> at(0, good.size() - 1);
  for (int k = 0; k < 200; ++k) {
    const std::size_t length = at(rng);
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    const ReadResult r = ParseReplay(std::span(good.data(), length));
    ASSERT_EQ(r.status, ReadStatus::CutShort) << r.message;
    EXPECT_NE(r.message.find("cut short"), std::string::npos);
    EXPECT_LE(r.replay.frames.size(), frames);
    // Whole chunks only: the last one holds what was left at the end.
    EXPECT_TRUE(r.replay.frames.size() % Writer::kFramesPerChunk == 0 || r.replay.frames.size() == frames);
    // The summary is the last chunk, and losing even one byte breaks it. All the frames may be
    // there and the file is still cut short.
    EXPECT_FALSE(r.replay.summary);
  }
}

TEST(ReplayFile, AFileThatCannotBeReadSaysWhy) {
  moto::test::TempDir dir;
  const struct {
    std::filesystem::path file;
    const char* says;
  } cases[] = {{"/nonexistent/folder/race.replay", "cannot open it"}, {dir.path(), "it is a folder"}};
  // A missing file and a folder are both Unreadable, not CutShort or Damaged: nothing could be
  // read to judge.
  for (const auto& c : cases) {
    const ReadResult r = ReadReplay(c.file);
    EXPECT_EQ(r.status, ReadStatus::Unreadable);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

TEST(ReplayFile, WhatIsNotAFileIsRefusedUnread) {
  // A device has no size to check before reading, and /dev/zero read whole would take every byte
  // of memory; opening a named pipe waits for a writer that may never come.
  moto::test::TempDir dir;
  const std::filesystem::path pipe = dir.path() / "race.replay";
  // Nobody ever opens this pipe for writing, so a reader that opened it the plain way would hang
  // the test here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::filesystem::path file;
    const char* says;
  } cases[] = {{"/dev/zero", "it is a device, not a file"}, {pipe, "it is a named pipe, not a file"}};
  for (const auto& c : cases) {
    // Returning at all is half of what is tested: the kind of file has to be found out before any
    // open or read that could block or never end.
    const ReadResult r = ReadReplay(c.file);
    EXPECT_EQ(r.status, ReadStatus::Unreadable) << c.file;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace moto::replay::test
