#include <cerrno>
#include <cstring>

#include "replay/replay_coding.h"

namespace moto::replay {
namespace {

/// A chunk's payload, [kind, body], with the body packed by `body`.
template <class PackBody>
std::vector<char> ChunkPayload(ChunkKind kind, PackBody body) {
  msgpack::sbuffer buf;
  Packer p(buf);
  p.pack_array(2);
  p.pack(int(kind));
  body(p);
  return {buf.data(), buf.data() + buf.size()};
}

}  // namespace

Writer::~Writer() { Close(); }

bool Writer::Open(const std::filesystem::path& file, const Header& header) {
  Close();
  error_.clear();
  path_ = file;
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) {
    error_ = file.string() + ": cannot write: " + std::strerror(errno);
    return false;
  }
  std::vector<char> lead(kMagic, kMagic + sizeof kMagic);
  lead.push_back(static_cast<char>(kFormatVersion & 0xFF));
  lead.push_back(static_cast<char>(kFormatVersion >> 8));
  if (std::fwrite(lead.data(), 1, lead.size(), file_) != lead.size()) error_ = file.string() + ": write failed";
  WriteChunk(ChunkPayload(kHeaderChunk, [&](Packer& p) { PackHeader(p, header); }));
  last_ = Frame{};
  last_.dt = header.frameLength;
  frames_ = 0;
  pending_.clear();
  pendingCount_ = 0;
  return error_.empty();
}

void Writer::Add(const Frame& frame) {
  if (!file_) return;
  msgpack::sbuffer buf;
  Packer p(buf);
  PackFrame(p, frame, last_);
  pending_.insert(pending_.end(), buf.data(), buf.data() + buf.size());
  last_ = frame;
  ++pendingCount_;
  ++frames_;
  if (pendingCount_ >= kFramesPerChunk) FlushFrames();
}

void Writer::FlushFrames() {
  if (!file_ || pendingCount_ == 0) return;
  // The frames were packed as they came; the chunk takes them as they are.
  std::vector<char> payload =
      ChunkPayload(kFramesChunk, [&](Packer& p) { p.pack_array(static_cast<std::uint32_t>(pendingCount_)); });
  payload.insert(payload.end(), pending_.begin(), pending_.end());
  WriteChunk(payload);
  pending_.clear();
  pendingCount_ = 0;
}

void Writer::WriteChunk(const std::vector<char>& payload) {
  std::vector<char> out;
  out.reserve(payload.size() + 8);
  PutU32(out, static_cast<std::uint32_t>(payload.size()));
  PutU32(out, Crc32(payload.data(), payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  // One write per chunk, pushed out at once: a kill loses at most the chunk being written, and
  // the reader tells a half-written chunk by its length.
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0)
    if (error_.empty()) error_ = path_.string() + ": write failed: " + std::strerror(errno);
}

bool Writer::Finish(const Summary& summary) {
  if (!file_) return false;
  FlushFrames();
  WriteChunk(ChunkPayload(kSummaryChunk, [&](Packer& p) { PackSummary(p, summary); }));
  const bool ok = error_.empty();
  Close();
  return ok && error_.empty();
}

void Writer::Close() {
  if (!file_) return;
  FlushFrames();
  if (std::fclose(file_) != 0 && error_.empty()) error_ = path_.string() + ": close failed";
  file_ = nullptr;
}

}  // namespace moto::replay
