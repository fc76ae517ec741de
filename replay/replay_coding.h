#pragma once

// How the records of a replay file are coded in its chunks (see replay_file.h for the layout),
// shared by the reader and the writer. Within the replay library only.

#include <msgpack.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace moto::replay {

using Packer = msgpack::packer<msgpack::sbuffer>;

enum ChunkKind : int { kHeaderChunk = 1, kFramesChunk = 2, kSummaryChunk = 3 };

// ---- chunks ------------------------------------------------------------------------------------

/// The standard CRC-32 (the one zip and PNG use) that guards each chunk's payload.
std::uint32_t Crc32(const char* data, std::size_t n);
void PutU32(std::vector<char>& out, std::uint32_t v);  ///< little-endian
std::uint32_t GetU32(const std::uint8_t* p);           ///< little-endian

// ---- reading values ----------------------------------------------------------------------------

/// A chunk whose checksum held but whose contents are not what a replay writes.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// `o` when it is of type `t`; otherwise Malformed, naming `what`.
const msgpack::object& Expect(const msgpack::object& o, msgpack::type::object_type t, const char* what);

template <class T>
T As(const msgpack::object& o, const char* what) {
  try {
    return o.as<T>();
  } catch (const std::exception&) {
    throw Malformed(std::string(what) + " has the wrong type");
  }
}

double AsDouble(const msgpack::object& o, const char* what);
float AsFloat(const msgpack::object& o, const char* what);
std::vector<std::uint8_t> AsBin(const msgpack::object& o, const char* what);
void PackBin(Packer& p, const std::vector<std::uint8_t>& b);

// ---- records -----------------------------------------------------------------------------------

/// A frame, coded against the one before it: only what changed is written.
void PackFrame(Packer& p, const Frame& f, const Frame& last);
/// Reads a frame over `f`, which holds the frame before it.
void UnpackFrame(const msgpack::object& o, Frame& f);

void PackHeader(Packer& p, const Header& h);
/// Also refuses a header whose values would stall a re-simulation or whose content hash does
/// not match its list.
Header UnpackHeader(const msgpack::object& o);
void PackSummary(Packer& p, const Summary& s);
Summary UnpackSummary(const msgpack::object& o);
void PackContent(Packer& p, const std::vector<ContentEntry>& content);
std::vector<ContentEntry> UnpackContent(const msgpack::object& o);

}  // namespace moto::replay
