/*
 * Turns protocol messages into msgpack bytes and back, with one Visit overload per struct giving
 * the fields and their wire order for both directions. Encoding writes an array header sized by a
 * counting pass, then the type code, then the fields through a Writer. Decoding runs the other
 * way: it bounds and unpacks the bytes, turns the type code into a variant index, builds that
 * alternative with default values and lets a Reader fill it. A message comes out complete or not
 * at all. Calls share no state, so what ties the two directions together is the field lists, the
 * variant order and the base added to each index.
 */
#include "platform/net/protocol.h"


#include <msgpack.hpp>

#include "platform/net/wire_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace moto::net {

namespace {

// Each message lists its fields once; the same list encodes and decodes it.
template <class V> void Visit(V& v, Vec3W& m) { v(m.x); v(m.y); v(m.z); }
template <class V> void Visit(V& v, QuatW& m) { v(m.x); v(m.y); v(m.z); v(m.w); }
template <class V> void Visit(V& v, RoomInfo& m) {
  v(m.name); v(m.isOpen); v(m.isVisible); v(m.removedFromList); v(m.playerCount); v(m.maxPlayers);
}
template <class V> void Visit(V& v, PlayerInfo& m) { v(m.actorNumber); v(m.nickName); v(m.properties); }
// Eight fields, although position and rotation hold several numbers: a nested struct is visited as
// one item and travels as an array of its own.
template <class V> void Visit(V& v, CreationInfo& m) {
  v(m.owner); v(m.viewId); v(m.viewCount); v(m.templateName); v(m.position); v(m.rotation);
  v(m.group); v(m.data);
}
template <class V> void Visit(V& v, Hello& m) {
  v(m.protocol); v(m.appId); v(m.appVersion); v(m.region); v(m.nickName);
}
// A message without fields is an array holding just its type code: JoinLobby has index 1 and
// client codes start at 1, so it travels as [2].
template <class V> void Visit(V&, JoinLobby&) {}
template <class V> void Visit(V&, LeaveLobby&) {}
template <class V> void Visit(V& v, CreateRoom& m) {
  v(m.name); v(m.maxPlayers); v(m.playerTtlMs); v(m.isOpen); v(m.isVisible);
}
template <class V> void Visit(V& v, JoinRoom& m) { v(m.name); }
template <class V> void Visit(V&, JoinRandom&) {}
template <class V> void Visit(V& v, LeaveRoom& m) { v(m.keepInactive); }
template <class V> void Visit(V& v, SetProperties& m) { v(m.actorNumber); v(m.properties); }
template <class V> void Visit(V& v, SetNickName& m) { v(m.nickName); }
template <class V> void Visit(V& v, Call& m) { v(m.viewId); v(m.method); v(m.args); }
template <class V> void Visit(V& v, Create& m) { v(m.info); }
template <class V> void Visit(V& v, Destroy& m) { v(m.viewId); v(m.everywhere); }
template <class V> void Visit(V& v, Stream& m) { v(m.viewId); v(m.values); }

template <class V> void Visit(V& v, Welcome& m) { v(m.onlineCount); }
template <class V> void Visit(V& v, Refused& m) { v(m.reason); }
template <class V> void Visit(V&, LobbyJoined&) {}
template <class V> void Visit(V&, LobbyLeft&) {}
template <class V> void Visit(V& v, RoomList& m) { v(m.rooms); }
template <class V> void Visit(V& v, OpFailed& m) { v(m.op); v(m.code); v(m.message); }
template <class V> void Visit(V& v, JoinedRoom& m) {
  v(m.room); v(m.playerTtlMs); v(m.localActor); v(m.masterActor); v(m.players); v(m.creations);
}
template <class V> void Visit(V&, LeftRoom&) {}
template <class V> void Visit(V& v, PlayerEntered& m) { v(m.player); }
template <class V> void Visit(V& v, PlayerLeft& m) { v(m.actorNumber); v(m.inactive); }
template <class V> void Visit(V& v, MasterChanged& m) { v(m.actorNumber); }
template <class V> void Visit(V& v, PropertiesChanged& m) { v(m.actorNumber); v(m.changed); }
template <class V> void Visit(V& v, NickChanged& m) { v(m.actorNumber); v(m.nickName); }
template <class V> void Visit(V& v, CallRelayed& m) { v(m.sender); v(m.viewId); v(m.method); v(m.args); }
template <class V> void Visit(V& v, Created& m) { v(m.info); }
template <class V> void Visit(V& v, Destroyed& m) { v(m.viewId); }
template <class V> void Visit(V& v, StreamRelayed& m) { v(m.sender); v(m.viewId); v(m.values); }
template <class V> void Visit(V& v, OnlineCount& m) { v(m.count); }
template <class V> void Visit(V& v, MoveTo& m) { v(m.address); v(m.op); v(m.roomName); }

// Type codes: client messages from 1, server messages from 64, in the order of their variants.
// New messages go at the end so that existing codes keep their meaning.
constexpr std::int64_t kServerBase = 64;

// The output stream that msgpack's packer writes to. PutFloat and PutDouble append to the same
// borrowed vector, so hand-written floats land in sequence with the packed items. The vector must
// outlive the sink.
struct ByteSink {
  Bytes* out;
  void write(const char* p, std::size_t n) { out->insert(out->end(), p, p + n); }
};
using Packer = msgpack::packer<ByteSink>;

// Takes any field type and never descends into it, so a string, a list or a nested record each
// count as one, whatever they hold.
struct Counter {
  std::uint32_t n = 0;
  template <class T> void operator()(const T&) { ++n; }
};

// The encoder needs this number before the first field, because a msgpack array starts with its
// length; the decoder compares it with the length received. The reference is mutable only because
// Visit asks for one.
template <class M> std::uint32_t FieldCount(M& m) {
  Counter c;
  Visit(c, m);
  return c.n;
}

// msgpack-cxx writes a float with a whole value as an integer; ours keep their type, so floats are
// written by hand: the marker, then the bits big-endian.
void PutFloat(ByteSink& sink, float f) {
  // Copying the bits and shifting them out, highest byte first, gives the same output on any host
  // byte order. 1.0f has the bits 3F800000 and is written as CA 3F 80 00 00.
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const char b[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
  sink.write(b, 5);
}
void PutDouble(ByteSink& sink, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char b[9] = {char(0xcb)};
  // The shift falls from 56 to 0 in steps of 8, so the sign and exponent bits go first: 1.0 is
  // written as CB 3F F0 and six zero bytes.
  for (int i = 0; i < 8; ++i) b[1 + i] = char(bits >> (56 - 8 * i));
  sink.write(b, 9);
}

// The encoding visitor: overload resolution on a field's type picks its wire form. Both references
// must lead to the same buffer, since floats go straight to the sink while the rest goes through
// the packer.
struct Writer {
  Packer& p;
  ByteSink& sink;
  void operator()(std::int64_t i) { p.pack_int64(i); }
  void operator()(bool b) { b ? p.pack_true() : p.pack_false(); }
  void operator()(float f) { PutFloat(sink, f); }
  // The length in the header counts bytes, not characters. The receiving Reader refuses text that
  // is not UTF-8, so strings have to be valid before they get here.
  void operator()(const std::string& s) { p.pack_str(std::uint32_t(s.size())); p.pack_str_body(s.data(), std::uint32_t(s.size())); }
  void operator()(ErrorCode e) { p.pack_int64(std::int64_t(e)); }
  void operator()(Operation o) { p.pack_int64(std::int64_t(o)); }
  // Each alternative keeps its own wire type, so the receiver rebuilds the same one: a Float of 2
  // comes back as Float, not as Int or Double. Calls depend on this, as their arguments are
  // matched by type.
  void operator()(const Value& v) {
    switch (TypeOf(v)) {
      case ValueType::Nil: p.pack_nil(); break;
      case ValueType::Bool: (*this)(std::get<bool>(v)); break;
      case ValueType::Int: p.pack_int64(std::get<std::int64_t>(v)); break;
      case ValueType::Float: PutFloat(sink, std::get<float>(v)); break;
      case ValueType::Double: PutDouble(sink, std::get<double>(v)); break;
      case ValueType::String: (*this)(std::get<std::string>(v)); break;
    }
  }
  void operator()(const ValueList& l) {
    p.pack_array(std::uint32_t(l.size()));
    for (const auto& v : l) (*this)(v);
  }
  void operator()(const PropertyTable& t) {
    p.pack_map(std::uint32_t(t.size()));
    for (const auto& [k, v] : t) { (*this)(k); (*this)(v); }
  }
  template <class T> void operator()(const std::vector<T>& l) {
    p.pack_array(std::uint32_t(l.size()));
    for (const auto& s : l) (*this)(s);
  }
  // A nested record has no type code, just its fields: a Vec3W is an array of three floats. Lists,
  // tables and strings are classes too, but their own overloads above fit better and win.
  template <class S> requires std::is_class_v<S> void operator()(const S& s) {
    S& m = const_cast<S&>(s);  // Visit takes mutable refs so one list serves both directions
    p.pack_array(FieldCount(m));
    Visit(*this, m);
  }
};

template <class Variant>
Bytes EncodeVariant(const Variant& m, std::int64_t base) {
  Bytes out;
  out.reserve(64);
  ByteSink sink{&out};
  Packer p(sink);
  std::visit([&](const auto& msg) {
    auto& mm = const_cast<std::decay_t<decltype(msg)>&>(msg);
    // One more than the field count, for the type code in front. A JoinRoom named "a" has index 4
    // and base 1, so it becomes [5, "a"], four bytes in all: 92 05 A1 61.
    p.pack_array(1 + FieldCount(mm));
    p.pack_int64(base + std::int64_t(m.index()));
    Writer w{p, sink};
    Visit(w, mm);
  }, m);
  return out;
}

// The decoding visitor: a cursor over the items of one array, moved on by one for each field. The
// first failure sticks, and later fields then do nothing, so Visit needs no checks between fields.
// A failed read can leave a struct half filled, which is why the caller drops it.
struct Reader {
  const msgpack::object* items = nullptr;
  std::uint32_t count = 0;
  std::uint32_t next = 0;
  std::string* error = nullptr;
  bool ok = true;

  bool Fail(const char* what) {
    // Only the first failure is reported. Take has already moved the cursor on when a type check
    // fails, so a wrong first field reads "at item 1", counted within its own record.
    if (ok && error) *error = std::string(what) + " at item " + std::to_string(next);
    ok = false;
    return false;
  }
  const msgpack::object* Take() {
    if (!ok) return nullptr;
    if (next >= count) { Fail("missing field"); return nullptr; }
    return &items[next++];
  }
  static bool ReadInt(const msgpack::object& o, std::int64_t& i) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      // msgpack holds non-negative integers as unsigned 64-bit. Values above 2^63 - 1 are refused
      // here, as the cast would turn them into negative numbers.
      if (o.via.u64 > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return false;
      i = std::int64_t(o.via.u64);
      return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) { i = o.via.i64; return true; }
    return false;
  }
  static bool ReadValue(const msgpack::object& o, Value& v) {
    switch (o.type) {
      case msgpack::type::NIL: v = std::monostate{}; return true;
      case msgpack::type::BOOLEAN: v = o.via.boolean; return true;
      case msgpack::type::POSITIVE_INTEGER:
      case msgpack::type::NEGATIVE_INTEGER: {
        std::int64_t i = 0;
        if (!ReadInt(o, i)) return false;
        v = i;
        return true;
      }
      // Neither a NaN nor an infinity is a position, a time or a speed of ours: the message that
      // holds one is refused whole, by the server and by a phone alike.
      case msgpack::type::FLOAT32:
        if (!std::isfinite(o.via.f64)) return false;
        // msgpack keeps a 32-bit float widened to double, so narrowing it again gives back exactly
        // the float that was sent.
        v = float(o.via.f64);
        return true;
      case msgpack::type::FLOAT64:
        if (!std::isfinite(o.via.f64)) return false;
        v = o.via.f64;
        return true;
      case msgpack::type::STR: {
        // This only views memory of the packet or the zone; the value takes a copy because it
        // outlives both.
        std::string_view text(o.via.str.ptr, o.via.str.size);
        if (!IsValidUtf8(text)) return false;
        v = std::string(text);
        return true;
      }
      default: return false;  // containers and binary are not values of ours
    }
  }

  void operator()(std::int64_t& i) {
    if (auto* o = Take(); o && !ReadInt(*o, i)) Fail("expected an integer");
  }
  void operator()(bool& b) {
    auto* o = Take();
    if (!o) return;
    if (o->type != msgpack::type::BOOLEAN) { Fail("expected a boolean"); return; }
    b = o->via.boolean;
  }
  void operator()(float& f) {
    auto* o = Take();
    if (!o) return;
    // No conversion from integers or doubles: a coordinate sent as the integer 1 is refused. This
    // is why the writer must mark whole-valued floats as floats.
    if (o->type != msgpack::type::FLOAT32) { Fail("expected a 32-bit float"); return; }
    if (!std::isfinite(o->via.f64)) { Fail("expected a finite number"); return; }
    f = float(o->via.f64);
  }
  void operator()(std::string& s) {
    auto* o = Take();
    if (!o) return;
    if (o->type != msgpack::type::STR) { Fail("expected a string"); return; }
    // Text enters here, so here it is checked: whatever holds it later (a log, the room
    // directory's JSON, a label on a phone) may take it for UTF-8.
    if (!IsValidUtf8({o->via.str.ptr, o->via.str.size})) { Fail("expected UTF-8 text"); return; }
    s.assign(o->via.str.ptr, o->via.str.size);
  }
  void operator()(ErrorCode& e) {
    std::int64_t i = 0;
    (*this)(i);
    // The upper bound is the last enumerator, so a code added after InvalidArgument has to replace
    // it here, or phones would refuse messages that carry it. If the integer itself could not be
    // read, i stays 0 and the earlier error stands.
    if (ok && (i < 0 || i > std::int64_t(ErrorCode::InvalidArgument))) Fail("unknown error code");
    e = ErrorCode(i);
  }
  void operator()(Operation& op) {
    std::int64_t i = 0;
    (*this)(i);
    // Operations start at 1, so 0 is refused as well; JoinRandom, the last one, sets the upper
    // bound.
    if (ok && (i < 1 || i > std::int64_t(Operation::JoinRandom))) Fail("unknown operation");
    op = Operation(i);
  }
  void operator()(Value& v) {
    if (auto* o = Take(); o && !ReadValue(*o, v)) Fail("expected a plain value (finite, UTF-8)");
  }
  void operator()(ValueList& l) {
    auto* o = Take();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY) { Fail("expected a list of values"); return; }
    // The size was already held to the container limit during unpacking, so a short packet cannot
    // ask for a huge list.
    l.resize(o->via.array.size);
    for (std::uint32_t i = 0; i < o->via.array.size; ++i)
      if (!ReadValue(o->via.array.ptr[i], l[i])) { Fail("expected a plain value (finite, UTF-8) in the list"); return; }
  }
  void operator()(PropertyTable& t) {
    auto* o = Take();
    if (!o) return;
    if (o->type != msgpack::type::MAP) { Fail("expected a property table"); return; }
    for (std::uint32_t i = 0; i < o->via.map.size; ++i) {
      const auto& kv = o->via.map.ptr[i];
      if (kv.key.type != msgpack::type::STR || !IsValidUtf8({kv.key.via.str.ptr, kv.key.via.str.size})) {
        Fail("expected a UTF-8 string key");
        return;
      }
      Value v;
      if (!ReadValue(kv.val, v)) { Fail("expected a plain property value (finite, UTF-8)"); return; }
      std::string key(kv.key.via.str.ptr, kv.key.via.str.size);
      // A repeated key fails the message instead of letting the first or last value win: {"a": 1,
      // "a": 2} is refused. This counts on the table being empty at the start, as it is in a newly
      // built message.
      if (!t.emplace(std::move(key), std::move(v)).second) { Fail("duplicate property key"); return; }
    }
  }
  template <class T> void operator()(std::vector<T>& l) {
    auto* o = Take();
    if (!o) return;
    if (o->type != msgpack::type::ARRAY) { Fail("expected a list"); return; }
    l.resize(o->via.array.size);
    for (std::uint32_t i = 0; i < o->via.array.size && ok; ++i) ReadStruct(o->via.array.ptr[i], l[i]);
  }
  template <class S> requires std::is_class_v<S> void operator()(S& s) {
    if (auto* o = Take()) ReadStruct(*o, s);
  }
  // Reads a record with a cursor of its own, so the outer one moves on by a single item however
  // many fields the record has. The length must match exactly: a Vec3W of two or four items is
  // refused.
  template <class S> void ReadStruct(const msgpack::object& o, S& s) {
    if (o.type != msgpack::type::ARRAY) { Fail("expected a record"); return; }
    if (o.via.array.size != FieldCount(s)) { Fail("wrong number of fields in a record"); return; }
    // The inner reader shares the error text but starts with its own ok flag, so its failure has
    // to be passed outward afterwards to stop the enclosing record or list.
    Reader inner{o.via.array.ptr, o.via.array.size, 0, error, true};
    Visit(inner, s);
    if (!inner.ok) ok = false;
  }
};

// Builds the variant alternative with the given index, default-constructed.
template <class Variant, std::size_t... I>
Variant MakeAlternative(std::size_t index, std::index_sequence<I...>) {
  // Starts as the first alternative; the fold below replaces it at the one matching position. An
  // index out of range would leave the first alternative in place, so callers check the range
  // beforehand.
  Variant out;
  ((index == I ? (out = Variant(std::in_place_index<I>), 0) : 0), ...);
  return out;
}

template <class Variant>
std::optional<Variant> DecodeVariant(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                                     std::int64_t base, std::string* error) {
  std::string scratch;
  // Callers may pass null when they do not want the reason; the code below can then write to it
  // without asking.
  if (!error) error = &scratch;
  if (data.empty()) { *error = "empty message"; return std::nullopt; }
  if (data.size() > limits.maxMessageBytes) { *error = "message too large"; return std::nullopt; }
  // Owns the arrays and maps that root points to, so it has to live until the last field has been
  // copied into the message.
  msgpack::zone zone;
  msgpack::object root;
  std::size_t off = 0;
  // msgpack throws on truncated, malformed or over-limit input. Catching it here makes a bad
  // packet an ordinary failed decode for the caller.
  try {
    // Arrays and maps share one limit, and the two zeros allow no binary or extension payload. The
    // deepest message, JoinedRoom, nests four levels: message, creation list, creation, position.
    // A smaller depth limit would refuse it.
    msgpack::unpack_limit lim(limits.maxContainer, limits.maxContainer, limits.maxString,
                              0, 0, limits.maxDepth);
    root = msgpack::unpack(zone, reinterpret_cast<const char*>(data.data()), data.size(), off,
                           nullptr, nullptr, lim);
  } catch (const std::exception& e) {
    *error = std::string("undecodable: ") + e.what();
    return std::nullopt;
  }
  // Unpacking stops after the first complete object without complaint, so leftover bytes have to
  // be noticed here.
  if (off != data.size()) { *error = "trailing bytes after the message"; return std::nullopt; }
  if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) {
    *error = "not a message array";
    return std::nullopt;
  }
  std::int64_t type = 0;
  if (!Reader::ReadInt(root.via.array.ptr[0], type)) { *error = "no message type"; return std::nullopt; }
  const std::int64_t index = type - base;
  if (index < 0 || index >= std::int64_t(std::variant_size_v<Variant>)) {
    *error = "unknown message type " + std::to_string(type);
    return std::nullopt;
  }
  Variant out = MakeAlternative<Variant>(std::size_t(index),
                                         std::make_index_sequence<std::variant_size_v<Variant>>{});
  bool ok = std::visit([&](auto& msg) {
    // No field is optional: JoinRoom needs an array of exactly two items, the type and the name.
    // Adding a field therefore makes peers with the old list refuse the message.
    if (root.via.array.size - 1 != FieldCount(msg)) {
      *error = "wrong number of fields";
      return false;
    }
    Reader r{root.via.array.ptr + 1, root.via.array.size - 1, 0, error, true};
    Visit(r, msg);
    return r.ok;
  }, out);
  if (!ok) return std::nullopt;
  return out;
}

constexpr const char* kClientNames[] = {"Hello", "JoinLobby", "LeaveLobby", "CreateRoom", "JoinRoom",
                                        "JoinRandom", "LeaveRoom", "SetProperties", "SetNickName",
                                        "Call", "Create", "Destroy", "Stream"};
constexpr const char* kServerNames[] = {
    "Welcome", "Refused", "LobbyJoined", "LobbyLeft", "RoomList", "OpFailed", "JoinedRoom",
    "LeftRoom", "PlayerEntered", "PlayerLeft", "MasterChanged", "PropertiesChanged", "NickChanged",
    "CallRelayed", "Created", "Destroyed", "StreamRelayed", "OnlineCount", "MoveTo"};
// These compare the number of names, not their order. Names swapped against the variant would
// still compile and mislabel the logs.
static_assert(std::size(kClientNames) == std::variant_size_v<ClientMessage>);
static_assert(std::size(kServerNames) == std::variant_size_v<ServerMessage>);

}  // namespace

// The base given here must equal the one its decoder subtracts, as must kServerBase for server
// messages.
Bytes Encode(const ClientMessage& m) { return EncodeVariant(m, 1); }
Bytes Encode(const ServerMessage& m) { return EncodeVariant(m, kServerBase); }

std::optional<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> data,
                                                 const DecodeLimits& limits, std::string* error) {
  // Type 4 minus base 1 gives index 3, CreateRoom.
  return DecodeVariant<ClientMessage>(data, limits, 1, error);
}
std::optional<ServerMessage> DecodeServerMessage(std::span<const std::uint8_t> data,
                                                 const DecodeLimits& limits, std::string* error) {
  // A client code does not decode here: 5 minus 64 is negative and is refused as an unknown type.
  return DecodeVariant<ServerMessage>(data, limits, kServerBase, error);
}

const char* MessageName(const ClientMessage& m) { return kClientNames[m.index()]; }
const char* MessageName(const ServerMessage& m) { return kServerNames[m.index()]; }

}  // namespace moto::net
