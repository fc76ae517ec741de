/*
 * Packs and unpacks the header, the summary and content lists by walking the field list in each
 * record's Layout. FieldCount finds the container's size, FieldPacker writes the fields, and
 * NamedFieldReader or PositionalFieldReader fills them in. PackValue and ReadValue pick the coding
 * from the field's type and turn back to PackRecord and UnpackRecord for nested records.
 * UnpackHeader then checks ranges and the content hash, which the field list cannot express.
 */
#include <cmath>
#include <map>
#include <optional>
#include <type_traits>

#include "replay/replay_coding.h"

namespace moto::replay {
namespace {

// Each record of the header and the summary lists its fields once, in the order the file holds
// them; one list serves the writer and the reader, so the two cannot drift apart. A record is
// held as a map of named fields (the header, the summary) or as an array of fields by position
// (`sizeLabel` set), where the names only label a field in an error.
template <class R>
struct Layout {};

template <>
struct Layout<Header> {
  static constexpr const char* label = "the header";
  static constexpr const char* sizeLabel = nullptr;
  // `H` is deduced as const when writing and as plain Header when reading, so one list serves
  // both.
  template <class Io, class H>
  static void Fields(Io& io, H& h) {
    // The names are the keys in the file. After a renaming, the reader would refuse a recording
    // that holds the old name, unless the field is optional.
    io("recorded_by", h.recordedBy);
    io("mode", h.mode);
    io("level", h.level);
    io("scene", h.scene);
    io("seed", h.seed);
    io("random_draws", h.randomDraws);
    io("frame_length", h.frameLength);
    io("clock", h.clock);
    io("prefs", h.prefs);
    io("content", h.content);
    io("content_hash", h.contentHash);
    io("player", h.player);
    io("session", h.session);
  }
};

template <>
struct Layout<Time::Saved> {
  static constexpr const char* label = "clock";
  static constexpr const char* sizeLabel = "the clock";
  template <class Io, class K>
  static void Fields(Io& io, K& k) {
    // All seven share a label because it only appears in errors. Position alone tells them apart,
    // so swapping two lines would exchange their values without any size error.
    io("clock", k.time);
    io("clock", k.fixedTime);
    io("clock", k.accumulator);
    io("clock", k.frameCount);
    io("clock", k.fixedDeltaTime);
    io("clock", k.timeScale);
    io("clock", k.maximumDeltaTime);
  }
};

template <>
struct Layout<SessionStart> {
  static constexpr const char* label = "session";
  static constexpr const char* sizeLabel = "the session";
  template <class Io, class S>
  static void Fields(Io& io, S& s) {
    io("the session's room", s.room);
    io("the session's properties", s.properties);
    io("the session's nick name", s.nickName);
    io("the session's online count", s.onlineCount);
    io("the session's stream timer", s.sinceStreamsSent);
  }
};

template <>
struct Layout<ContentEntry> {
  static constexpr const char* label = "a content entry";
  static constexpr const char* sizeLabel = "a content entry";
  // Needed by each record that is kept in a vector: ReadValue names the list by it when it is not
  // an array.
  static constexpr const char* listLabel = "the content list";
  template <class Io, class C>
  static void Fields(Io& io, C& c) {
    io("a content kind", c.kind);
    io("a content name", c.name);
    io("a content hash", c.hash);
  }
};

template <>
struct Layout<Summary> {
  static constexpr const char* label = "the summary";
  static constexpr const char* sizeLabel = nullptr;
  template <class Io, class S>
  static void Fields(Io& io, S& s) {
    io("result", s.result);
    io("second_line", s.secondLine);
    io("clock", s.clock);
    io("result_time", s.resultTime);
    io("frames", s.frames);
    io("final_hash", s.finalHash);
    io("bikes", s.bikes);
  }
};

template <>
struct Layout<Summary::Bike> {
  static constexpr const char* label = "a bike";
  static constexpr const char* sizeLabel = "a bike";
  static constexpr const char* listLabel = "bikes";
  template <class Io, class B>
  static void Fields(Io& io, B& b) {
    io("a bike's name", b.name);
    io("a bike's waypoint", b.waypoint);
    io("a bike's top speed", b.topSpeedKmh);
  }
};

// The general Layout is empty, so a type counts as a record only once it has a specialization with
// a `label`.
template <class T>
concept Record = requires { Layout<T>::label; };

// ---- writing -----------------------------------------------------------------------------------

/// How many fields a record writes (an empty optional one writes none).
struct FieldCount {
  std::uint32_t n = 0;
  // Must agree with FieldPacker on when an optional field is written, or the stated size would not
  // match the contents.
  template <class T>
  void operator()(const char*, const std::optional<T>& v) { n += v.has_value(); }
  template <class T>
  void operator()(const char*, const T&) { ++n; }
};

// Declared ahead because PackValue and PackRecord call each other for nested records.
template <Record R>
void PackRecord(Packer& p, const R& r);

// Plain overloads win over the template below for these exact types, so each floating-point width
// goes through its own pack call.
void PackValue(Packer& p, float v) { p.pack_float(v); }
void PackValue(Packer& p, double v) { p.pack_double(v); }
void PackValue(Packer& p, const std::vector<std::uint8_t>& v) { PackBin(p, v); }
template <class T>
void PackValue(Packer& p, const T& v) {
  if constexpr (Record<T>) PackRecord(p, v);
  else p.pack(v);
}
// More specialized than the general template, so a list of records lands here and each element is
// written through its Layout.
template <Record R>
void PackValue(Packer& p, const std::vector<R>& list) {
  p.pack_array(static_cast<std::uint32_t>(list.size()));
  for (const R& r : list) PackRecord(p, r);
}

struct FieldPacker {
  Packer& p;
  bool named;
  template <class T>
  void operator()(const char* name, const std::optional<T>& v) {
    // An empty optional writes neither name nor value; a full one goes on to the overload below
    // with the value inside.
    if (v) (*this)(name, *v);
  }
  template <class T>
  void operator()(const char* name, const T& v) {
    if (named) p.pack(name);
    PackValue(p, v);
  }
};

template <Record R>
void PackRecord(Packer& p, const R& r) {
  // The field list is walked twice, because msgpack states a container's size before its contents.
  // A ContentEntry counts 3 and becomes an array of 3.
  FieldCount count;
  Layout<R>::Fields(count, r);
  const bool named = Layout<R>::sizeLabel == nullptr;
  if (named) p.pack_map(count.n);
  else p.pack_array(count.n);
  FieldPacker put{p, named};
  Layout<R>::Fields(put, r);
}

// ---- reading -----------------------------------------------------------------------------------

template <Record R>
R UnpackRecord(const msgpack::object& o);

// A nested record reports errors under its own label, so `what` is not passed on to it.
template <class T>
void ReadValue(const msgpack::object& o, const char* what, T& out) {
  if constexpr (std::is_same_v<T, float>) out = AsFloat(o, what);
  else if constexpr (std::is_same_v<T, double>) out = AsDouble(o, what);
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) out = AsBin(o, what);
  else if constexpr (Record<T>) out = UnpackRecord<T>(o);
  else out = As<T>(o, what);
}
template <Record R>
void ReadValue(const msgpack::object& o, const char*, std::vector<R>& out) {
  Expect(o, msgpack::type::ARRAY, Layout<R>::listLabel);
  // Elements are appended, so whatever the list held before has to go first.
  out.clear();
  for (std::uint32_t i = 0; i < o.via.array.size; ++i) out.push_back(UnpackRecord<R>(o.via.array.ptr[i]));
}

/// Reads the fields of a map by name; a missing one is refused unless it is optional.
class NamedFieldReader {
 public:
  // Keeps pointers into `o`, which must outlive the reader. If a name occurs twice the last value
  // wins, and a name that no field asks for is ignored.
  NamedFieldReader(const msgpack::object& o, const char* what) {
    Expect(o, msgpack::type::MAP, what);
    for (std::uint32_t i = 0; i < o.via.map.size; ++i)
      fields_[As<std::string>(o.via.map.ptr[i].key, "a field name")] = &o.via.map.ptr[i].val;
  }
  template <class T>
  void operator()(const char* name, std::optional<T>& out) {
    // An absent field leaves `out` untouched, which is empty in the fresh record that UnpackRecord
    // passes.
    if (auto it = fields_.find(name); it != fields_.end()) ReadValue(*it->second, name, out.emplace());
  }
  template <class T>
  void operator()(const char* name, T& out) {
    auto it = fields_.find(name);
    if (it == fields_.end()) throw Malformed(std::string("the field \"") + name + "\" is missing");
    ReadValue(*it->second, name, out);
  }

 private:
  std::map<std::string, const msgpack::object*> fields_;
};

/// Reads the fields of an array by position (its size checked before).
struct PositionalFieldReader {
  const msgpack::object& array;
  // Moves on by one for each field visited, so the order in Fields decides which element goes
  // where.
  std::uint32_t next = 0;
  template <class T>
  void operator()(const char* what, T& out) { ReadValue(array.via.array.ptr[next++], what, out); }
};

template <Record R>
R UnpackRecord(const msgpack::object& o) {
  R r;
  if constexpr (Layout<R>::sizeLabel == nullptr) {
    NamedFieldReader read(o, Layout<R>::label);
    Layout<R>::Fields(read, r);
  } else {
    const auto& a = Expect(o, msgpack::type::ARRAY, Layout<R>::label);
    FieldCount count;
    // Counted on the fresh record, so the expected size follows from the field list itself: adding
    // a field to a positional record makes arrays of the old size refused.
    Layout<R>::Fields(count, r);
    // PositionalFieldReader indexes without a check of its own and relies on this one.
    if (a.via.array.size != count.n) throw Malformed(std::string(Layout<R>::sizeLabel) + " has the wrong size");
    PositionalFieldReader read{a};
    Layout<R>::Fields(read, r);
  }
  return r;
}

}  // namespace

void PackHeader(Packer& p, const Header& h) { PackRecord(p, h); }

Header UnpackHeader(const msgpack::object& o) {
  Header h = UnpackRecord<Header>(o);
  // The negated form refuses NaN as well, and so does the clock check below.
  if (!(h.frameLength > 0 && h.frameLength <= 1)) throw Malformed("the frame length is out of range");
  // A phone stood on these would step without end or not at all.
  const Time::Saved& k = h.clock;
  if (!(std::isfinite(k.time) && std::isfinite(k.fixedTime) && k.accumulator >= 0 && k.accumulator < 1 &&
        k.fixedDeltaTime >= 0.001f && k.fixedDeltaTime <= 1 && k.timeScale >= 0 && k.timeScale <= 100 &&
        k.maximumDeltaTime > 0 && k.maximumDeltaTime <= 10 && k.frameCount >= 0))
    throw Malformed("the clock is out of range");
  // The header holds both the list and its hash, so any change to how ContentListHash works would
  // make existing recordings unreadable.
  if (ContentListHash(h.content) != h.contentHash) throw Malformed("the content hash does not match its list");
  return h;
}

void PackSummary(Packer& p, const Summary& s) { PackRecord(p, s); }
Summary UnpackSummary(const msgpack::object& o) { return UnpackRecord<Summary>(o); }

// Writes a bare array of entries; PackFrame uses it for the content of a single frame.
void PackContent(Packer& p, const std::vector<ContentEntry>& content) { PackValue(p, content); }

std::vector<ContentEntry> UnpackContent(const msgpack::object& o) {
  std::vector<ContentEntry> out;
  ReadValue(o, Layout<ContentEntry>::listLabel, out);
  return out;
}

// A 64-bit FNV-1a hash over the entries in order, so the same entries in another order give
// another hash. An empty list gives the starting value.
std::uint64_t ContentListHash(const std::vector<ContentEntry>& content) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const auto& c : content) {
    add(c.kind.data(), c.kind.size());
    // The zero byte marks where a text ends; without it, kind "ab" with name "c" would feed the
    // same bytes as "a" with "bc".
    add("\0", 1);
    add(c.name.data(), c.name.size());
    add("\0", 1);
    add(&c.hash, sizeof c.hash);
  }
  return h;
}

}  // namespace moto::replay
