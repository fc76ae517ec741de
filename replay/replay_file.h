#pragma once

// A recorded race on disk: what one phone saw, frame by frame, and enough of its state to check a
// re-simulation against. The file is written as it goes, in chunks that each carry their length
// and a checksum, so a recording that is killed leaves a file that reads up to its last whole
// chunk, and damage anywhere is told apart from a file that merely ends early.
//
//   bytes 0..7   "MOTOREPL"
//   bytes 8..9   format version, little-endian
//   then chunks: length (u32 LE) | CRC-32 of the payload (u32 LE) | payload (msgpack [kind, body])
//   kind 1: the header (once, first); kind 2: a run of frames; kind 3: the summary (once, last)
//
// Frames are delta-coded: a frame is a map with small integer keys that holds only what changed
// since the frame before (an idle frame is one byte).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/time.h"

namespace moto::replay {

inline constexpr char kMagic[8] = {'M', 'O', 'T', 'O', 'R', 'E', 'P', 'L'};
/// Raised whenever what a file holds, or what a replay needs from it, changes meaning.
inline constexpr std::uint16_t kFormatVersion = 1;

/// One content file a recorded race used, and the hash of what it held.
struct ContentEntry {
  std::string kind;  ///< "scene" or "template"
  std::string name;
  std::uint64_t hash = 0;
  bool operator==(const ContentEntry&) const = default;
};

/// The steering stick after the frame's input phase.
struct StickState {
  float x = 0, y = 0;            ///< deflection, each in [-1, 1]
  float knobX = 0, knobY = 0;    ///< the knob's anchored position, widget units
  bool operator==(const StickState&) const = default;
};

/// What the phone's input phase saw in one frame.
struct FrameInput {
  float vertical = 0, horizontal = 0, mouseX = 0, mouseY = 0;
  std::vector<std::string> keys;  ///< keys held
  std::vector<Touch> touches;
  StickState stick;
  /// Buttons pressed through the input (a finger on the race screen), by object path, in order.
  std::vector<std::string> clicks;
};

/// The physics state after a frame: the whole world's hash and each physics object's, in the
/// order of `Frame::objectNames` as last given.
struct StateCheck {
  std::uint64_t world = 0;
  std::vector<std::uint64_t> objects;
};

struct Frame {
  float dt = 0;  ///< seconds the frame ran
  FrameInput input;
  /// Messages the network delivered in this frame, in order, each as it came over the wire; an
  /// empty one stands for the connection being lost.
  std::vector<std::vector<std::uint8_t>> messages;
  /// Content first used in this frame.
  std::vector<ContentEntry> content;
  /// The physics state hash folded to 16 bits, after every frame.
  std::uint16_t fold = 0;
  /// Once a second of game time.
  std::optional<StateCheck> check;
  /// The physics objects' paths, when they changed since the last check.
  std::optional<std::vector<std::string>> objectNames;
};

/// The phone's network session at the start of an online recording (encoded server messages, so
/// the wire format's own field lists serve here too).
struct SessionStart {
  std::vector<std::uint8_t> room;        ///< the room as a join reports it
  std::vector<std::uint8_t> properties;  ///< the local player's own properties
  std::string nickName;
  std::int64_t onlineCount = 0;
  double sinceStreamsSent = 0;
};

struct Header {
  std::string recordedBy;  ///< the program and job that recorded it ("moto race")
  std::string mode;        ///< "solo", "ai" or "online"
  int level = 0;           ///< race level 1 to 3; 0 for an online race
  std::string scene;       ///< the race scene loaded at the start
  std::uint64_t seed = 1;  ///< the phone's random seed
  std::uint64_t randomDraws = 0;  ///< numbers drawn from it before the start
  float frameLength = 0.02f;      ///< seconds per frame (frames of another length say so)
  Time::Saved clock;              ///< the phone's clock at the start
  std::map<std::string, int> prefs;  ///< stored preferences at the start
  std::vector<ContentEntry> content;  ///< content the scene used as it loaded
  std::uint64_t contentHash = 0;      ///< of `content`, names and hashes
  std::optional<SessionStart> session;  ///< online phones only
  std::string player;                   ///< who rode: a nick name or "you"
};

/// How the race stood when the recording ended.
struct Summary {
  std::string result;      ///< the result text ("You Win", "Lost", a name and " Win", ...)
  std::string secondLine;  ///< an online phone's second result line
  std::string clock;       ///< the race clock's text
  double resultTime = -1;  ///< game seconds from the start to the result; -1 without one
  std::int64_t frames = 0;
  std::uint64_t finalHash = 0;  ///< the physics state hash after the last frame
  struct Bike {
    std::string name;
    int waypoint = 0;       ///< the waypoint it was heading for
    float topSpeedKmh = 0;
    bool operator==(const Bike&) const = default;
  };
  std::vector<Bike> bikes;
};

struct Replay {
  std::uint16_t version = kFormatVersion;
  Header header;
  std::vector<Frame> frames;
  std::optional<Summary> summary;
};

enum class ReadStatus {
  Complete,      ///< header, frames and summary, all whole
  CutShort,      ///< whole up to a point, then the file ends (a killed recording)
  NotAReplay,    ///< no replay's first bytes
  OtherVersion,  ///< a replay of another format version
  Damaged,       ///< a chunk whose checksum or contents are wrong
  Unreadable,    ///< the file cannot be opened or read
};
const char* ReadStatusName(ReadStatus s);

struct ReadResult {
  ReadStatus status = ReadStatus::Unreadable;
  /// One line that says what is wrong, empty when complete.
  std::string message;
  /// For Complete and CutShort (with a header): everything whole.
  Replay replay;
  bool hasHeader = false;
};

ReadResult ReadReplay(const std::filesystem::path& file);
ReadResult ParseReplay(std::span<const std::uint8_t> bytes);

/// The hash of a header's content list, as `Header::contentHash` holds it.
std::uint64_t ContentListHash(const std::vector<ContentEntry>& content);

/// Writes a replay as the race goes: the header at once, frames in chunks of a fifth of a second,
/// each pushed to the operating system when written, and the summary at the end.
class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Creates (or replaces) the file and writes the header; false with `error()` set.
  bool Open(const std::filesystem::path& file, const Header& header);
  void Add(const Frame& frame);
  /// Writes the frames still held and the summary, and closes the file.
  bool Finish(const Summary& summary);
  /// Writes the frames still held and closes the file without a summary (a run that stopped).
  void Close();
  bool open() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  std::int64_t frames() const { return frames_; }
  /// A fifth of a second at the race's frame length: what a kill can lose at most.
  static constexpr int kFramesPerChunk = 10;

 private:
  void WriteChunk(const std::vector<char>& payload);
  void FlushFrames();

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
  std::vector<char> pending_;  // packed frames not yet written
  int pendingCount_ = 0;
  std::int64_t frames_ = 0;
  Frame last_;  // what the next frame is coded against
};

}  // namespace moto::replay
