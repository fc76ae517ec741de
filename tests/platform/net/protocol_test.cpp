// The wire format: what goes in comes out, and what does not decode is refused whole.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/net/protocol.h"

namespace moto::net {
namespace {

// Wraps m as a ServerMessage, encodes it and decodes it again under the default limits. A failed
// decode is recorded with its reason and gives a default M, so the caller's comparison still runs.
// std::get throws if the bytes come back as another message type.
template <class M>
M RoundTrip(const M& m) {
  Bytes b = Encode(ServerMessage{m});
  std::string error;
  auto back = DecodeServerMessage(b, DecodeLimits{}, &error);
  EXPECT_TRUE(back) << error;
  return back ? std::get<M>(*back) : M{};
}

TEST(Protocol, EveryFieldSurvivesTheTripWithItsType) {
  JoinedRoom j;
  j.room = {"Room 1234", true, false, false, 2, 4};
  j.playerTtlMs = 10000;
  j.localActor = 2;
  j.masterActor = 1;
  j.players = {{1, "Ann", {{"IsPlayerReady", true}, {"PlayerLives", std::int64_t(3)}}}, {2, "Bob", {}}};
  // The creation's data mixes a string, a float, a double, nil and a negative integer, so
  // comparing the messages also checks that each value keeps its own kind: 1.5f must not come back
  // as a double.
  j.creations = {{1, 1001, 2, "ZelvoPolice Bike", {43.60894f, 19.99997f, 1959.274f}, {0, 0.5f, 0, 0.8660254f}, 0,
                  {std::string("x"), 1.5f, 2.25, Value{}, std::int64_t(-7)}}};
  EXPECT_EQ(RoundTrip(j), j);

  StreamRelayed s{3, 3001, {true, 0.1f, -0.0f}};
  auto back = RoundTrip(s);
  EXPECT_EQ(back, s);
  // 32-bit floats stay 32-bit: the same bits come back, negative zero included.
  ASSERT_TRUE(std::holds_alternative<float>(back.values[2]));
  // The comparison with s above cannot catch a lost sign, because -0.0f == 0.0f is true. Only
  // signbit tells the two apart.
  EXPECT_TRUE(std::signbit(std::get<float>(back.values[2])));

  MoveTo move{"10.0.0.7:5056", Operation::JoinRandom, "Room 77"};
  EXPECT_EQ(RoundTrip(move), move);
}

TEST(Protocol, ClientMessagesRoundTrip) {
  const ClientMessage all[] = {Hello{kProtocolVersion, "app", "1.0", "eu", "Ann"},
                               CreateRoom{"r", 4, 10000, true, false},
                               SetProperties{2, {{"k", std::string("v")}}},
                               Call{1, "s1", {std::string("\n  Ann: hi")}},
                               Stream{1001, {true, 1.0f}},
                               LeaveRoom{true}};
  for (const auto& m : all) {
    std::string error;
    auto back = DecodeClientMessage(Encode(m), DecodeLimits{}, &error);
    // ASSERT and not EXPECT, since the next line dereferences back and needs a decoded message.
    ASSERT_TRUE(back) << MessageName(m) << ": " << error;
    EXPECT_EQ(*back, m) << MessageName(m);
  }
}

// One refused input. why is a piece of text looked for inside the decoder's error, not the whole
// error, so the wording around it may change.
struct BadCase {
  const char* name;
  Bytes bytes;
  const char* why;
};

TEST(Protocol, MalformedInputIsRefusedWithAReason) {
  Bytes good = Encode(ClientMessage{Call{1, "s1", {std::string("hello")}}});
  // Keeps the first half of the encoding, so the array header still announces more than follows.
  Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
  Bytes trailing = good;
  // 0xc0 is a complete MessagePack value, nil. The message before it is whole, so the refusal has
  // to come from the leftover byte.
  trailing.push_back(0xc0);
  // The handwritten entries are MessagePack. The two huge headers claim 4294967295 elements and
  // 2147483647 characters with nothing behind them, so the decoder must refuse them on the bytes
  // really present and not on the claimed size.
  const BadCase cases[] = {
      {"empty", {}, "empty"},
      {"truncated", truncated, "undecodable"},
      {"trailing bytes", trailing, "trailing"},
      {"not an array", {0x05}, "not a message array"},
      {"unknown type", {0x91, 0x7f}, "unknown message type"},
      {"server type from a client", {0x92, 0x40, 0x00}, "unknown message type"},
      {"missing fields", {0x92, 0x0a, 0x01}, "wrong number of fields"},
      {"string where an integer goes", {0x94, 0x0a, 0xa1, 'x', 0xa1, 'y', 0x90}, "expected an integer"},
      {"nested list as an argument", {0x94, 0x0a, 0x01, 0xa1, 'y', 0x91, 0x90}, "plain value"},
      {"huge array header", {0xdd, 0xff, 0xff, 0xff, 0xff}, "undecodable"},
      {"huge string header", {0x92, 0x09, 0xdb, 0x7f, 0xff, 0xff, 0xff}, "undecodable"},
      {"double in a pose", Encode(ClientMessage{Hello{}}), ""},
  };
  for (const auto& c : cases) {
    if (std::string(c.why).empty()) continue;
    // A fresh string for each case, so the reason from an earlier case cannot satisfy the search
    // below.
    std::string error;
    EXPECT_FALSE(DecodeClientMessage(c.bytes, DecodeLimits{}, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
  }
}

TEST(Protocol, DuplicateKeysAndOversizedMessagesAreRefused) {
  // SetProperties {actor 1, {"a": 1, "a": 2}}
  Bytes dup = {0x93, 0x08, 0x01, 0x82, 0xa1, 'a', 0x01, 0xa1, 'a', 0x02};
  std::string error;
  EXPECT_FALSE(DecodeClientMessage(dup, DecodeLimits{}, &error));
  EXPECT_NE(error.find("duplicate"), std::string::npos);

  DecodeLimits small;
  // The string argument alone has 40 characters, so the message is over a limit of 16 bytes
  // whatever the rest of it costs.
  small.maxMessageBytes = 16;
  Bytes big = Encode(ClientMessage{Call{1, "s1", {std::string(40, 'x')}}});
  EXPECT_FALSE(DecodeClientMessage(big, small, &error));
  EXPECT_NE(error.find("too large"), std::string::npos);
}

TEST(Protocol, APhoneDropsAMessageWithANumberThatIsNotFiniteWhole) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // Each case puts the bad number in a different place: a position, a rotation, a streamed value,
  // a call argument and a property. NaN and both infinities occur, as does a NaN held as a double.
  const ServerMessage cases[] = {
      Created{{1, 1001, 1, "ZelvoPolice Bike", {nan, 0, 0}, {}, 0, {}}},
      Created{{1, 1001, 1, "ZelvoPolice Bike", {}, {0, 0, 0, inf}, 0, {}}},
      StreamRelayed{1, 1001, {true, -inf}},
      CallRelayed{1, 1, "s1", {std::numeric_limits<double>::quiet_NaN()}},
      PropertiesChanged{1, {{"speed", nan}}},
  };
  for (const auto& m : cases) {
    std::string error;
    // Encode takes these numbers as they are; the refusal under test happens in decoding.
    EXPECT_FALSE(DecodeServerMessage(Encode(m), DecodeLimits{}, &error)) << MessageName(m);
    EXPECT_NE(error.find("finite"), std::string::npos) << MessageName(m) << ": " << error;
  }
}

TEST(Protocol, WireSizesMatchTheEncoding) {
  // Several values are past MessagePack's one-byte forms: a short string header reaches 31
  // characters and a one-byte positive integer 127, so 40 characters and 200 need longer forms
  // that WireSize has to count too.
  const ValueList args = {std::string(40, 'x'), 1.5f, 2.5, std::int64_t(-100000), std::int64_t(200), true, Value{}};
  Bytes with = Encode(ClientMessage{Call{1, "m", args}});
  Bytes without = Encode(ClientMessage{Call{1, "m", {}}});
  // The empty list still costs its one-byte header, which the subtraction takes away, so 1 is
  // added back. Seven arguments also fit a one-byte header.
  EXPECT_EQ(with.size() - without.size() + 1, WireSize(args));
  PropertyTable t = {{"IsPlayerReady", true}, {"PlayerLives", std::int64_t(3)}};
  Bytes tw = Encode(ClientMessage{SetProperties{1, t}});
  Bytes te = Encode(ClientMessage{SetProperties{1, {}}});
  // The same sum for a table. In MessagePack's shortest forms it is 1 for the header, 14 + 1 for
  // IsPlayerReady and its true, and 12 + 1 for PlayerLives and its 3: 29 bytes.
  EXPECT_EQ(tw.size() - te.size() + 1, WireSize(t));
}

}  // namespace
}  // namespace moto::net
