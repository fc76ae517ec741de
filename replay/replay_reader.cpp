/*
 * Turns a replay file into a Replay and a status that tells an early end from damage. ReadReplay
 * deals with the file and its size, then hands the bytes to ParseReplay, whose Parser checks the
 * lead and walks the chunks: length, checksum, contents. The header, the last frame and whether a
 * summary was seen carry over from chunk to chunk, so chunks must be read in order. The first
 * failure ends the walk, and chunks decoded before it stay in the result.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/engine/bounded_read.h"
#include "replay/replay_coding.h"

namespace moto::replay {
namespace {

std::string FramesSoFar(const Replay& r) {
  double t = 0;
  // Adds up each frame's own length, as they may differ: 50 frames of 0.02 s give "after frame 50
  // (1.00 s)".
  for (const Frame& f : r.frames) t += f.dt;
  char line[96];
  std::snprintf(line, sizeof line, "after frame %zu (%.2f s)", r.frames.size(), t);
  return line;
}

}  // namespace

const char* ReadStatusName(ReadStatus s) {
  switch (s) {
    case ReadStatus::Complete: return "complete";
    case ReadStatus::CutShort: return "cut short";
    case ReadStatus::NotAReplay: return "not a replay";
    case ReadStatus::OtherVersion: return "other format version";
    case ReadStatus::Damaged: return "damaged";
    case ReadStatus::Unreadable: return "unreadable";
  }
  // Reached only by a value outside the enum.
  return "?";
}

ReadResult ReadReplay(const std::filesystem::path& file) {
  ReadResult r;
  r.status = ReadStatus::Unreadable;
  std::error_code ec;
  // Asked before opening, since opening something like a named pipe can block.
  if (const std::string kind = NotAPlainFile(file); !kind.empty()) {
    r.message = "cannot read it: it is " + kind + ", not a file";
    return r;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    r.message = "cannot open it: " + std::string(std::strerror(errno));
    return r;
  }
  // Far more than hours of an online race: a file this size is not one of ours.
  constexpr std::uintmax_t kMaxFile = 1ull << 30;
  // Spares reading a file that is plainly too big. A failed size query is let through, because the
  // bounded read below applies the same limit, also to a file that grows meanwhile.
  if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxFile) {
    r.status = ReadStatus::NotAReplay;
    r.message = "not a replay: " + std::to_string(size) + " bytes is too large for one";
    return r;
  }
  // What does not begin as a replay is refused after its first piece, so a large file of
  // something else costs no more than that.
  std::string text;
  BoundedRead read;
  try {
    // Returns true, to stop, once 8 bytes are in and they are not the magic; with fewer it cannot
    // tell yet. ParseReplay then makes the same comparison and gives the verdict.
    read = ReadBounded(in, kMaxFile, text, [](std::string_view so_far) {
      return so_far.size() >= sizeof kMagic && std::memcmp(so_far.data(), kMagic, sizeof kMagic) != 0;
    });
  } catch (const std::exception& e) {
    r.message = std::string("cannot read it: ") + e.what();
    return r;
  }
  if (read == BoundedRead::TooLarge) {
    r.status = ReadStatus::NotAReplay;
    r.message = "not a replay: more than " + std::to_string(kMaxFile) + " bytes is too large for one";
    return r;
  }
  if (read == BoundedRead::Failed) {
    r.message = "cannot read it";
    return r;
  }
  // The span only borrows `text`; the returned Replay owns its strings and vectors, so it may
  // outlive it.
  return ParseReplay(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

/// Reads a replay's bytes chunk by chunk into a ReadResult, stopping at the first chunk that is
/// cut short or damaged with everything whole before it kept.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  ReadResult Run() {
    // When either call returns false, Fail has already set the status. Ending neatly between
    // chunks is not enough for Complete: a recording killed there has no summary.
    if (ReadLead() && ReadChunks()) {
      if (!r_.hasHeader) Fail(ReadStatus::CutShort, "cut short before its header");
      else if (!summary_) Fail(ReadStatus::CutShort, "cut short " + FramesSoFar(r_.replay) + ": the recording stopped before the race ended");
      else r_.status = ReadStatus::Complete;
    }
    return std::move(r_);
  }

 private:
  static constexpr std::size_t kLead = sizeof kMagic + 2;
  static constexpr std::size_t kMaxChunk = 64u << 20;

  /// False with the status and message set.
  bool Fail(ReadStatus status, std::string message) {
    r_.status = status;
    r_.message = std::move(message);
    return false;
  }
  // `at_` moves only past whole chunks, so this is where the bad chunk starts. Counting is from 0:
  // the header is chunk 0 at byte 10.
  std::string Where() const { return "chunk " + std::to_string(chunk_) + " at byte " + std::to_string(at_); }

  /// The magic and the format version.
  bool ReadLead() {
    // Compares as much of the magic as there is: a file holding just "MOT" is cut short, one
    // holding "MOX" is not a replay.
    const std::size_t prefix = std::min(bytes_.size(), sizeof kMagic);
    // An empty file has no data pointer to compare, and nothing to compare either.
    if (prefix > 0 && std::memcmp(bytes_.data(), kMagic, prefix) != 0)
      return Fail(ReadStatus::NotAReplay, "not a replay: it does not begin as one");
    if (bytes_.size() < kLead)
      return Fail(ReadStatus::CutShort, "cut short before its header (" + std::to_string(bytes_.size()) + " bytes)");
    // Low byte first: 0x01 0x00 reads as version 1.
    r_.replay.version = static_cast<std::uint16_t>(bytes_[8] | bytes_[9] << 8);
    if (r_.replay.version != kFormatVersion)
      return Fail(ReadStatus::OtherVersion, "a replay of format version " + std::to_string(r_.replay.version) +
                                                "; this program reads version " + std::to_string(kFormatVersion));
    at_ = kLead;
    return true;
  }

  bool ReadChunks() {
    while (at_ < bytes_.size())
      if (!ReadChunk()) return false;
    return true;
  }

  /// One chunk: its length, its checksum, then what it holds.
  bool ReadChunk() {
    const std::size_t left = bytes_.size() - at_;
    // The length is read only when all 8 bytes before the payload are there; otherwise 0 stands in
    // and the check for a short file below catches it.
    const std::size_t length = left >= 8 ? GetU32(&bytes_[at_]) : 0;
    // Comes before the check against the file's end, so an absurd length counts as damage rather
    // than as a file that stopped early.
    if (left >= 8 && length > kMaxChunk)
      return Fail(ReadStatus::Damaged, "damaged: " + Where() + " claims " + std::to_string(length) + " bytes");
    // With 20 bytes left, a length of 12 just fits and 13 is cut short. Testing `left < 8` first
    // keeps the subtraction from wrapping.
    if (left < 8 || length > left - 8)
      return Fail(ReadStatus::CutShort, r_.hasHeader ? "cut short " + FramesSoFar(r_.replay) + ": the file ends inside a chunk"
                                                     : "cut short before its header ended");
    const char* payload = reinterpret_cast<const char*>(&bytes_[at_ + 8]);
    if (Crc32(payload, length) != GetU32(&bytes_[at_ + 4])) return Fail(ReadStatus::Damaged, "damaged: " + Where() + " fails its checksum");
    try {
      Decode(payload, length);
    } catch (const std::exception& e) {
      // The checksum held, so the writer wrote these bytes: another program's file, or ours gone wrong.
      return Fail(ReadStatus::Damaged, "damaged: " + Where() + ": " + e.what());
    }
    at_ += 8 + length;
    ++chunk_;
    return true;
  }

  void Decode(const char* payload, std::size_t length) {
    // Keeps the summary last, and so also refuses a second one.
    if (summary_) throw Malformed("something follows the summary");
    msgpack::object_handle handle;
    std::size_t off = 0;
    // In order: array items, map entries, string bytes, binary bytes, extension bytes and nesting
    // depth. A chunk over any of these throws and is reported as damaged.
    msgpack::unpack_limit limits(1 << 16, 1 << 10, 1 << 20, 1 << 20, 0, 16);
    msgpack::unpack(handle, payload, length, off, nullptr, nullptr, limits);
    if (off != length) throw Malformed("bytes follow the chunk's contents");
    const msgpack::object& o = handle.get();
    const auto& pair = Expect(o, msgpack::type::ARRAY, "a chunk");
    if (pair.via.array.size != 2) throw Malformed("a chunk has the wrong size");
    const int kind = As<int>(pair.via.array.ptr[0], "a chunk's kind");
    const msgpack::object& body = pair.via.array.ptr[1];
    if (!r_.hasHeader && kind != kHeaderChunk) throw Malformed("the first chunk is not the header");
    if (kind == kHeaderChunk) {
      if (r_.hasHeader) throw Malformed("a second header");
      r_.replay.header = UnpackHeader(body);
      r_.hasHeader = true;
      // The first frame has none before it, so it is coded against a default frame with the
      // header's length; at 0.02 s it need not state its `dt`.
      last_.dt = r_.replay.header.frameLength;
    } else if (kind == kFramesChunk) {
      Expect(body, msgpack::type::ARRAY, "a run of frames");
      for (std::uint32_t i = 0; i < body.via.array.size; ++i) {
        // Updates `last_` in place, then a full copy is stored. `last_` is not reset between
        // chunks, so a skipped frame would spoil those after it.
        UnpackFrame(body.via.array.ptr[i], last_);
        r_.replay.frames.push_back(last_);
      }
    } else if (kind == kSummaryChunk) {
      r_.replay.summary = UnpackSummary(body);
      summary_ = true;
    } else {
      throw Malformed("a chunk of unknown kind " + std::to_string(kind));
    }
  }

  std::span<const std::uint8_t> bytes_;
  ReadResult r_;
  std::size_t at_ = 0;
  int chunk_ = 0;
  Frame last_;  // what the next frame is coded against
  bool summary_ = false;
};

}  // namespace

// Each call uses a fresh Parser, because Run moves its result out.
ReadResult ParseReplay(std::span<const std::uint8_t> bytes) { return Parser(bytes).Run(); }

}  // namespace moto::replay
