/*
 * Reads decoded msgpack values by type, so that a wrong type ends in Malformed with the caller's
 * label instead of a read of the wrong union member.
 */
#include "replay/replay_coding.h"

namespace moto::replay {

// Returns the object it was given, so a check can wrap the use.
const msgpack::object& Expect(const msgpack::object& o, msgpack::type::object_type t, const char* what) {
  if (o.type != t) throw Malformed(std::string(what) + " has the wrong type");
  return o;
}

double AsDouble(const msgpack::object& o, const char* what) {
  // The packer writes a whole-numbered float as an integer; the value is the same.
  switch (o.type) {
    case msgpack::type::FLOAT32:
    // msgpack holds both widths in `f64`, so one read serves them.
    case msgpack::type::FLOAT64: return o.via.f64;
    case msgpack::type::POSITIVE_INTEGER: return static_cast<double>(o.via.u64);
    case msgpack::type::NEGATIVE_INTEGER: return static_cast<double>(o.via.i64);
    default: throw Malformed(std::string(what) + " is not a number");
  }
}

float AsFloat(const msgpack::object& o, const char* what) { return static_cast<float>(AsDouble(o, what)); }

// Copies the bytes, so the result does not depend on the unpacked buffer.
std::vector<std::uint8_t> AsBin(const msgpack::object& o, const char* what) {
  Expect(o, msgpack::type::BIN, what);
  return {reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr), reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr) + o.via.bin.size};
}

void PackBin(Packer& p, const std::vector<std::uint8_t>& b) {
  p.pack_bin(static_cast<std::uint32_t>(b.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(b.data()), static_cast<std::uint32_t>(b.size()));
}

}  // namespace moto::replay
