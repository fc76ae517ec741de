// libFuzzer target for the message decoders: no input may crash them, take unbounded memory, or
// decode into something that does not encode back to itself.

#include <cstdint>
#include <cstdlib>

#include "platform/net/protocol.h"

namespace {

template <class Message, class Decode>
void CheckRoundTrip(const Message& m, Decode decode, const moto::net::DecodeLimits& limits) {
  const moto::net::Bytes once = moto::net::Encode(m);
  auto again = decode(once, limits, nullptr);
  if (!again) std::abort();  // what we encoded must decode
  if (moto::net::Encode(*again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  moto::net::DecodeLimits limits;  // the server's defaults
  if (auto m = moto::net::DecodeClientMessage(in, limits, nullptr))
    CheckRoundTrip(*m, moto::net::DecodeClientMessage, moto::net::DecodeLimits{1 << 16});
  if (auto m = moto::net::DecodeServerMessage(in, limits, nullptr))
    CheckRoundTrip(*m, moto::net::DecodeServerMessage, moto::net::DecodeLimits{1 << 16});
  return 0;
}
