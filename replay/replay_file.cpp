/*
 * Codes a recorded race as bytes and decodes it again. After the magic and a two-byte version come
 * chunks, each a length, a CRC-32 and a msgpack pair of kind and body: one header, then frames in
 * batches, then a summary if the race was finished. Frames are coded as changes, so Writer and
 * ParseReplay each keep a running last frame, which must start out equal and advance in step. A
 * Writer is opened, fed by Add and ended by Finish or Close. On reading, the helpers throw
 * Malformed, which ParseReplay turns into a status and message.
 */
#include "replay/replay_file.h"

#include <msgpack.hpp>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace moto::replay {
namespace {

// ---- checksum ----------------------------------------------------------------------------------

std::uint32_t Crc32(const char* data, std::size_t n) {
  // Built once, on first use: each entry is one byte value taken through eight shift steps. For i
  // = 128, seven plain shifts bring c to 1 and the eighth gives 0xEDB88320, so t[128] is the
  // polynomial itself.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starting from all ones makes leading zero bytes count, and the inversion at the end completes
  // the standard form; the text 123456789 gives 0xCBF43926. Changing either constant would make
  // existing files fail their checksums.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Shifting gives the same byte order on every machine: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<char>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Compares bit patterns, not values: an unchanged NaN equals itself and is not written again each
// frame, while 0 and -0 count as different.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

enum ChunkKind : int { kHeaderChunk = 1, kFramesChunk = 2, kSummaryChunk = 3 };

// Frame map keys.
enum FrameKey : int {
  // These numbers are the map keys in the file: kDt is 0, kFold 10, kClicks 13. A name inserted in
  // the middle would shift those after it and give stored frames another meaning, so new keys
  // belong at the end.
  kDt = 0, kVertical, kHorizontal, kMouseX, kMouseY, kKeys, kTouches, kStick, kMessages, kContent, kFold, kCheck,
  kObjectNames, kClicks,
};

using Packer = msgpack::packer<msgpack::sbuffer>;

void PackContent(Packer& p, const std::vector<ContentEntry>& content) {
  p.pack_array(static_cast<std::uint32_t>(content.size()));
  for (const auto& c : content) {
    p.pack_array(3);
    p.pack(c.kind);
    p.pack(c.name);
    p.pack(c.hash);
  }
}

void PackBin(Packer& p, const std::vector<std::uint8_t>& b) {
  p.pack_bin(static_cast<std::uint32_t>(b.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(b.data()), static_cast<std::uint32_t>(b.size()));
}

// Writes a map of what differs from last, so a reader must hold that same frame to make sense of
// it. Axes, keys, stick and frame time carry over when absent. Touches, clicks, messages, content,
// checks and names are written whenever there are some, because UnpackFrame clears them before
// each frame.
void PackFrame(Packer& p, const Frame& f, const Frame& last) {
  const FrameInput& in = f.input;
  const FrameInput& was = last.input;
  std::uint32_t n = 0;
  const bool dt = !SameBits(f.dt, last.dt), v = !SameBits(in.vertical, was.vertical),
             h = !SameBits(in.horizontal, was.horizontal), mx = !SameBits(in.mouseX, was.mouseX),
             my = !SameBits(in.mouseY, was.mouseY), keys = in.keys != was.keys, touches = !in.touches.empty(),
             stick = !(SameBits(in.stick.x, was.stick.x) && SameBits(in.stick.y, was.stick.y) &&
                       SameBits(in.stick.knobX, was.stick.knobX) && SameBits(in.stick.knobY, was.stick.knobY)),
             messages = !f.messages.empty(), content = !f.content.empty(), check = f.check.has_value(),
             names = f.objectNames.has_value(), clicks = !in.clicks.empty();
  // msgpack puts the entry count before the entries, so this sum must agree with the conditions
  // below. The 1 is the fold, which is written every time. A frame without changes takes one map
  // byte, one key byte and at most three bytes for a 16-bit fold.
  n = dt + v + h + mx + my + keys + touches + stick + messages + content + 1 + check + names + clicks;
  p.pack_map(n);
  if (dt) p.pack(int(kDt)), p.pack_float(f.dt);
  if (v) p.pack(int(kVertical)), p.pack_float(in.vertical);
  if (h) p.pack(int(kHorizontal)), p.pack_float(in.horizontal);
  if (mx) p.pack(int(kMouseX)), p.pack_float(in.mouseX);
  if (my) p.pack(int(kMouseY)), p.pack_float(in.mouseY);
  if (keys) {
    p.pack(int(kKeys));
    p.pack(in.keys);
  }
  if (touches) {
    p.pack(int(kTouches));
    p.pack_array(static_cast<std::uint32_t>(in.touches.size()));
    for (const Touch& t : in.touches) {
      p.pack_array(6);
      p.pack(t.fingerId);
      p.pack_float(t.position.x);
      p.pack_float(t.position.y);
      p.pack_float(t.deltaPosition.x);
      p.pack_float(t.deltaPosition.y);
      p.pack(static_cast<int>(t.phase));
    }
  }
  if (stick) {
    p.pack(int(kStick));
    p.pack_array(4);
    p.pack_float(in.stick.x);
    p.pack_float(in.stick.y);
    p.pack_float(in.stick.knobX);
    p.pack_float(in.stick.knobY);
  }
  if (messages) {
    p.pack(int(kMessages));
    p.pack_array(static_cast<std::uint32_t>(f.messages.size()));
    for (const auto& m : f.messages) PackBin(p, m);
  }
  if (content) {
    p.pack(int(kContent));
    PackContent(p, f.content);
  }
  p.pack(int(kFold));
  p.pack(f.fold);
  if (check) {
    p.pack(int(kCheck));
    p.pack_array(2);
    p.pack(f.check->world);
    p.pack(f.check->objects);
  }
  if (names) {
    p.pack(int(kObjectNames));
    p.pack(*f.objectNames);
  }
  if (clicks) {
    p.pack(int(kClicks));
    p.pack(in.clicks);
  }
}

void PackHeader(Packer& p, const Header& h) {
  // Twelve named fields, with session as the thirteenth when there is one. A new field must raise
  // both counts, or the map ends before its last entry.
  p.pack_map(h.session ? 13 : 12);
  p.pack("recorded_by"), p.pack(h.recordedBy);
  p.pack("mode"), p.pack(h.mode);
  p.pack("level"), p.pack(h.level);
  p.pack("scene"), p.pack(h.scene);
  p.pack("seed"), p.pack(h.seed);
  p.pack("random_draws"), p.pack(h.randomDraws);
  p.pack("frame_length"), p.pack_float(h.frameLength);
  p.pack("clock");
  p.pack_array(7);
  p.pack_double(h.clock.time);
  p.pack_double(h.clock.fixedTime);
  p.pack_double(h.clock.accumulator);
  p.pack(h.clock.frameCount);
  p.pack_float(h.clock.fixedDeltaTime);
  p.pack_float(h.clock.timeScale);
  p.pack_float(h.clock.maximumDeltaTime);
  p.pack("prefs"), p.pack(h.prefs);
  p.pack("content");
  PackContent(p, h.content);
  p.pack("content_hash"), p.pack(h.contentHash);
  p.pack("player"), p.pack(h.player);
  if (h.session) {
    p.pack("session");
    p.pack_array(5);
    PackBin(p, h.session->room);
    PackBin(p, h.session->properties);
    p.pack(h.session->nickName);
    p.pack(h.session->onlineCount);
    p.pack_double(h.session->sinceStreamsSent);
  }
}

void PackSummary(Packer& p, const Summary& s) {
  p.pack_map(7);
  p.pack("result"), p.pack(s.result);
  p.pack("second_line"), p.pack(s.secondLine);
  p.pack("clock"), p.pack(s.clock);
  p.pack("result_time"), p.pack_double(s.resultTime);
  p.pack("frames"), p.pack(s.frames);
  p.pack("final_hash"), p.pack(s.finalHash);
  p.pack("bikes");
  p.pack_array(static_cast<std::uint32_t>(s.bikes.size()));
  for (const auto& b : s.bikes) {
    p.pack_array(3);
    p.pack(b.name);
    p.pack(b.waypoint);
    p.pack_float(b.topSpeedKmh);
  }
}

// ---- reading -----------------------------------------------------------------------------------

/// A chunk whose checksum held but whose contents are not what a replay writes.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const msgpack::object& Expect(const msgpack::object& o, msgpack::type::object_type t, const char* what) {
  if (o.type != t) throw Malformed(std::string(what) + " has the wrong type");
  return o;
}

// Turns msgpack's own conversion error into one that names the field. A number that does not fit T
// fails as well: 70000 for the 16-bit fold is refused, not cut to 4464.
template <class T>
T As(const msgpack::object& o, const char* what) {
  try {
    return o.as<T>();
  } catch (const std::exception&) {
    throw Malformed(std::string(what) + " has the wrong type");
  }
}

// Both float types are read from f64, because msgpack widens a 32-bit float when it unpacks. The
// integer cases matter for ordinary values: 3.0 can arrive as 3 and -2.0 as a negative integer.
double AsDouble(const msgpack::object& o, const char* what) {
  // The packer writes a whole-numbered float as an integer; the value is the same.
  switch (o.type) {
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: return o.via.f64;
    case msgpack::type::POSITIVE_INTEGER: return static_cast<double>(o.via.u64);
    case msgpack::type::NEGATIVE_INTEGER: return static_cast<double>(o.via.i64);
    default: throw Malformed(std::string(what) + " is not a number");
  }
}

float AsFloat(const msgpack::object& o, const char* what) { return static_cast<float>(AsDouble(o, what)); }

std::vector<std::uint8_t> AsBin(const msgpack::object& o, const char* what) {
  Expect(o, msgpack::type::BIN, what);
  return {reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr), reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr) + o.via.bin.size};
}

std::vector<ContentEntry> UnpackContent(const msgpack::object& o) {
  Expect(o, msgpack::type::ARRAY, "the content list");
  std::vector<ContentEntry> out;
  for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
    const auto& e = Expect(o.via.array.ptr[i], msgpack::type::ARRAY, "a content entry");
    if (e.via.array.size != 3) throw Malformed("a content entry has the wrong size");
    out.push_back({As<std::string>(e.via.array.ptr[0], "a content kind"), As<std::string>(e.via.array.ptr[1], "a content name"),
                   As<std::uint64_t>(e.via.array.ptr[2], "a content hash")});
  }
  return out;
}

// Turns f from the previous frame into this one by overwriting the fields the map names. If it
// throws, f is left half changed and cannot serve as the base for another frame; ParseReplay stops
// there.
void UnpackFrame(const msgpack::object& o, Frame& f) {
  Expect(o, msgpack::type::MAP, "a frame");
  // Touches, messages, content and checks belong to their own frame; the rest carries over.
  f.input.touches.clear();
  f.input.clicks.clear();
  f.messages.clear();
  f.content.clear();
  f.check.reset();
  f.objectNames.reset();
  bool fold = false;
  for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
    const msgpack::object& k = o.via.map.ptr[i].key;
    const msgpack::object& v = o.via.map.ptr[i].val;
    switch (As<int>(k, "a frame key")) {
      case kDt:
        f.dt = AsFloat(v, "a frame time");
        // The range is negated as a whole so that NaN, which fails every comparison, is refused
        // along with -0.1 and 11.
        if (!(f.dt >= 0 && f.dt <= 10)) throw Malformed("a frame time is out of range");
        break;
      case kVertical: f.input.vertical = AsFloat(v, "the vertical axis"); break;
      case kHorizontal: f.input.horizontal = AsFloat(v, "the horizontal axis"); break;
      case kMouseX: f.input.mouseX = AsFloat(v, "the mouse x axis"); break;
      case kMouseY: f.input.mouseY = AsFloat(v, "the mouse y axis"); break;
      case kKeys: f.input.keys = As<std::vector<std::string>>(v, "the keys held"); break;
      case kTouches: {
        Expect(v, msgpack::type::ARRAY, "the touches");
        for (std::uint32_t t = 0; t < v.via.array.size; ++t) {
          const auto& a = Expect(v.via.array.ptr[t], msgpack::type::ARRAY, "a touch");
          if (a.via.array.size != 6) throw Malformed("a touch has the wrong size");
          Touch touch;
          touch.fingerId = As<int>(a.via.array.ptr[0], "a finger");
          touch.position = {AsFloat(a.via.array.ptr[1], "a touch"), AsFloat(a.via.array.ptr[2], "a touch")};
          touch.deltaPosition = {AsFloat(a.via.array.ptr[3], "a touch"), AsFloat(a.via.array.ptr[4], "a touch")};
          const int phase = As<int>(a.via.array.ptr[5], "a touch phase");
          // Tested before the cast, so a number outside the enumeration does not become a
          // TouchPhase. Canceled is taken as the last one; a phase added after it needs this bound
          // moved.
          if (phase < 0 || phase > static_cast<int>(TouchPhase::Canceled)) throw Malformed("a touch phase is out of range");
          touch.phase = static_cast<TouchPhase>(phase);
          f.input.touches.push_back(touch);
        }
        break;
      }
      case kStick: {
        const auto& a = Expect(v, msgpack::type::ARRAY, "the stick");
        if (a.via.array.size != 4) throw Malformed("the stick has the wrong size");
        f.input.stick = {AsFloat(a.via.array.ptr[0], "the stick"), AsFloat(a.via.array.ptr[1], "the stick"),
                         AsFloat(a.via.array.ptr[2], "the stick"), AsFloat(a.via.array.ptr[3], "the stick")};
        break;
      }
      case kMessages: {
        Expect(v, msgpack::type::ARRAY, "the messages");
        for (std::uint32_t m = 0; m < v.via.array.size; ++m) f.messages.push_back(AsBin(v.via.array.ptr[m], "a message"));
        break;
      }
      case kContent: f.content = UnpackContent(v); break;
      case kFold:
        f.fold = As<std::uint16_t>(v, "a frame's state fold");
        fold = true;
        break;
      case kCheck: {
        const auto& a = Expect(v, msgpack::type::ARRAY, "a state check");
        if (a.via.array.size != 2) throw Malformed("a state check has the wrong size");
        f.check = StateCheck{As<std::uint64_t>(a.via.array.ptr[0], "a state hash"),
                             As<std::vector<std::uint64_t>>(a.via.array.ptr[1], "the object hashes")};
        break;
      }
      case kObjectNames: f.objectNames = As<std::vector<std::string>>(v, "the object names"); break;
      case kClicks: f.input.clicks = As<std::vector<std::string>>(v, "the buttons pressed"); break;
      default: throw Malformed("a frame has an unknown key");
    }
  }
  // PackFrame writes a fold for every frame. Without this test a map that lacks one would keep the
  // previous frame's fold and pass it off as its own.
  if (!fold) throw Malformed("a frame lacks its state fold");
}

using Fields = std::map<std::string, const msgpack::object*>;

// Indexes a map by name, so the order of fields does not matter. The values point into the
// unpacked object, which must outlive the result. With a repeated name the last one wins, and
// names that are not asked for are ignored.
Fields MapOf(const msgpack::object& o, const char* what) {
  Expect(o, msgpack::type::MAP, what);
  Fields out;
  for (std::uint32_t i = 0; i < o.via.map.size; ++i)
    out[As<std::string>(o.via.map.ptr[i].key, "a field name")] = &o.via.map.ptr[i].val;
  return out;
}

const msgpack::object& Field(const Fields& f, const char* name) {
  auto it = f.find(name);
  if (it == f.end()) throw Malformed(std::string("the field \"") + name + "\" is missing");
  return *it->second;
}

Header UnpackHeader(const msgpack::object& o) {
  const Fields f = MapOf(o, "the header");
  Header h;
  h.recordedBy = As<std::string>(Field(f, "recorded_by"), "recorded_by");
  h.mode = As<std::string>(Field(f, "mode"), "mode");
  h.level = As<int>(Field(f, "level"), "level");
  h.scene = As<std::string>(Field(f, "scene"), "scene");
  h.seed = As<std::uint64_t>(Field(f, "seed"), "seed");
  h.randomDraws = As<std::uint64_t>(Field(f, "random_draws"), "random_draws");
  h.frameLength = AsFloat(Field(f, "frame_length"), "frame_length");
  const auto& c = Expect(Field(f, "clock"), msgpack::type::ARRAY, "clock");
  if (c.via.array.size != 7) throw Malformed("the clock has the wrong size");
  h.clock.time = AsDouble(c.via.array.ptr[0], "clock");
  h.clock.fixedTime = AsDouble(c.via.array.ptr[1], "clock");
  h.clock.accumulator = AsDouble(c.via.array.ptr[2], "clock");
  h.clock.frameCount = As<std::int64_t>(c.via.array.ptr[3], "clock");
  h.clock.fixedDeltaTime = AsFloat(c.via.array.ptr[4], "clock");
  h.clock.timeScale = AsFloat(c.via.array.ptr[5], "clock");
  h.clock.maximumDeltaTime = AsFloat(c.via.array.ptr[6], "clock");
  h.prefs = As<std::map<std::string, int>>(Field(f, "prefs"), "prefs");
  h.content = UnpackContent(Field(f, "content"));
  h.contentHash = As<std::uint64_t>(Field(f, "content_hash"), "content_hash");
  h.player = As<std::string>(Field(f, "player"), "player");
  if (auto it = f.find("session"); it != f.end()) {
    const auto& s = Expect(*it->second, msgpack::type::ARRAY, "session");
    if (s.via.array.size != 5) throw Malformed("the session has the wrong size");
    SessionStart start;
    start.room = AsBin(s.via.array.ptr[0], "the session's room");
    start.properties = AsBin(s.via.array.ptr[1], "the session's properties");
    start.nickName = As<std::string>(s.via.array.ptr[2], "the session's nick name");
    start.onlineCount = As<std::int64_t>(s.via.array.ptr[3], "the session's online count");
    start.sinceStreamsSent = AsDouble(s.via.array.ptr[4], "the session's stream timer");
    h.session = std::move(start);
  }
  if (!(h.frameLength > 0 && h.frameLength <= 1)) throw Malformed("the frame length is out of range");
  // A phone stood on these would step without end or not at all.
  const Time::Saved& k = h.clock;
  // One negation covers all the bounds, so a NaN in any of the floats fails. time and fixedTime
  // have no range of their own and need isfinite instead. A timeScale of 0 is accepted, but a
  // fixedDeltaTime below 0.001 is not.
  if (!(std::isfinite(k.time) && std::isfinite(k.fixedTime) && k.accumulator >= 0 && k.accumulator < 1 &&
        k.fixedDeltaTime >= 0.001f && k.fixedDeltaTime <= 1 && k.timeScale >= 0 && k.timeScale <= 100 &&
        k.maximumDeltaTime > 0 && k.maximumDeltaTime <= 10 && k.frameCount >= 0))
    throw Malformed("the clock is out of range");
  if (ContentListHash(h.content) != h.contentHash) throw Malformed("the content hash does not match its list");
  return h;
}

Summary UnpackSummary(const msgpack::object& o) {
  const Fields f = MapOf(o, "the summary");
  Summary s;
  s.result = As<std::string>(Field(f, "result"), "result");
  s.secondLine = As<std::string>(Field(f, "second_line"), "second_line");
  s.clock = As<std::string>(Field(f, "clock"), "clock");
  s.resultTime = AsDouble(Field(f, "result_time"), "result_time");
  s.frames = As<std::int64_t>(Field(f, "frames"), "frames");
  s.finalHash = As<std::uint64_t>(Field(f, "final_hash"), "final_hash");
  const auto& b = Expect(Field(f, "bikes"), msgpack::type::ARRAY, "bikes");
  for (std::uint32_t i = 0; i < b.via.array.size; ++i) {
    const auto& a = Expect(b.via.array.ptr[i], msgpack::type::ARRAY, "a bike");
    if (a.via.array.size != 3) throw Malformed("a bike has the wrong size");
    s.bikes.push_back({As<std::string>(a.via.array.ptr[0], "a bike's name"), As<int>(a.via.array.ptr[1], "a bike's waypoint"),
                       AsFloat(a.via.array.ptr[2], "a bike's top speed")});
  }
  return s;
}

// Sums the frame times, so the text tells how much was recorded: 50 frames of 0.02 s read as
// "after frame 50 (1.00 s)".
std::string FramesSoFar(const Replay& r) {
  double t = 0;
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
  return "?";
}

std::uint64_t ContentListHash(const std::vector<ContentEntry>& content) {
  // This is 64-bit FNV-1a: xor in a byte, then multiply. The order of entries counts, and an empty
  // list gives this starting constant. The result is stored in headers, so changing any step makes
  // UnpackHeader refuse existing files.
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const auto& c : content) {
    add(c.kind.data(), c.kind.size());
    // The zero byte marks where a string ends; without it, kind "ab" with name "c" would hash like
    // kind "a" with name "bc".
    add("\0", 1);
    add(c.name.data(), c.name.size());
    add("\0", 1);
    add(&c.hash, sizeof c.hash);
  }
  return h;
}

ReadResult ReadReplay(const std::filesystem::path& file) {
  ReadResult r;
  r.status = ReadStatus::Unreadable;
  std::error_code ec;
  // Tested before opening, since some systems open a folder as a stream and fail only on reading.
  // Passing ec keeps a failed query from throwing.
  if (std::filesystem::is_directory(file, ec)) {
    r.message = "cannot read it: it is a folder";
    return r;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    r.message = "cannot open it: " + std::string(std::strerror(errno));
    return r;
  }
  // Far more than hours of an online race: a file this size is not one of ours.
  constexpr std::uintmax_t kMaxFile = 1ull << 30;
  if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxFile) {
    r.status = ReadStatus::NotAReplay;
    r.message = "not a replay: " + std::to_string(size) + " bytes is too large for one";
    return r;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception& e) {
    r.message = std::string("cannot read it: ") + e.what();
    return r;
  }
  if (in.bad()) {
    r.message = "cannot read it";
    return r;
  }
  return ParseReplay(bytes);
}

// Walks the chunks in order and stops at the first problem. What was read up to then stays in the
// result, so a CutShort or Damaged replay can still carry its header and frames. Complete needs a
// summary as the last chunk.
ReadResult ParseReplay(std::span<const std::uint8_t> bytes) {
  ReadResult r;
  constexpr std::size_t kLead = sizeof kMagic + 2;
  // Compares as much of the magic as there is: a file of three matching bytes counts as cut short,
  // one of three differing bytes as not a replay.
  const std::size_t prefix = std::min(bytes.size(), sizeof kMagic);
  // An empty file has no data pointer to compare, and nothing to compare either.
  if (prefix > 0 && std::memcmp(bytes.data(), kMagic, prefix) != 0) {
    r.status = ReadStatus::NotAReplay;
    r.message = "not a replay: it does not begin as one";
    return r;
  }
  if (bytes.size() < kLead) {
    r.status = ReadStatus::CutShort;
    r.message = "cut short before its header (" + std::to_string(bytes.size()) + " bytes)";
    return r;
  }
  // The low byte comes first, as Open writes it: bytes 2 and 1 mean 258. The version is settled
  // before any chunk is touched, since another version may lay them out differently.
  r.replay.version = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
  if (r.replay.version != kFormatVersion) {
    r.status = ReadStatus::OtherVersion;
    r.message = "a replay of format version " + std::to_string(r.replay.version) + "; this program reads version " +
                std::to_string(kFormatVersion);
    return r;
  }
  constexpr std::size_t kMaxChunk = 64u << 20;
  std::size_t at = kLead;
  int chunk = 0;
  Frame last;
  bool summary = false;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    const std::size_t length = left >= 8 ? GetU32(&bytes[at]) : 0;
    // Has to come before the cut-short test: a corrupted, huge length also runs past the end and
    // would pass for a truncated file. The limit is 67108864 bytes.
    if (left >= 8 && length > kMaxChunk) {
      r.status = ReadStatus::Damaged;
      r.message = "damaged: chunk " + std::to_string(chunk) + " at byte " + std::to_string(at) + " claims " +
                  std::to_string(length) + " bytes";
      return r;
    }
    // The order of the two tests matters: left - 8 is unsigned and would wrap to a huge number if
    // left were below 8.
    if (left < 8 || length > left - 8) {
      r.status = ReadStatus::CutShort;
      r.message = r.hasHeader ? "cut short " + FramesSoFar(r.replay) + ": the file ends inside a chunk"
                              : "cut short before its header ended";
      return r;
    }
    const char* payload = reinterpret_cast<const char*>(&bytes[at + 8]);
    if (Crc32(payload, length) != GetU32(&bytes[at + 4])) {
      r.status = ReadStatus::Damaged;
      r.message = "damaged: chunk " + std::to_string(chunk) + " at byte " + std::to_string(at) + " fails its checksum";
      return r;
    }
    try {
      if (summary) throw Malformed("something follows the summary");
      msgpack::object_handle handle;
      std::size_t off = 0;
      // Caps on one chunk: 65536 elements per array, 1024 entries per map, 1048576 bytes per
      // string or blob, no extension data, nesting 16 deep. Going past one throws and ends as
      // Damaged, so what the writer puts in a chunk must stay inside them, kFramesPerChunk
      // included.
      msgpack::unpack_limit limits(1 << 16, 1 << 10, 1 << 20, 1 << 20, 0, 16);
      msgpack::unpack(handle, payload, length, off, nullptr, nullptr, limits);
      if (off != length) throw Malformed("bytes follow the chunk's contents");
      const msgpack::object& o = handle.get();
      const auto& pair = Expect(o, msgpack::type::ARRAY, "a chunk");
      if (pair.via.array.size != 2) throw Malformed("a chunk has the wrong size");
      const int kind = As<int>(pair.via.array.ptr[0], "a chunk's kind");
      const msgpack::object& body = pair.via.array.ptr[1];
      if (!r.hasHeader && kind != kHeaderChunk) throw Malformed("the first chunk is not the header");
      if (kind == kHeaderChunk) {
        if (r.hasHeader) throw Malformed("a second header");
        r.replay.header = UnpackHeader(body);
        r.hasHeader = true;
        // Must equal what Writer::Open puts in last_.dt. With 0.02 in the header, a first frame of
        // 0.02 is written without kDt and gets its time from here.
        last.dt = r.replay.header.frameLength;
      } else if (kind == kFramesChunk) {
        Expect(body, msgpack::type::ARRAY, "a run of frames");
        for (std::uint32_t i = 0; i < body.via.array.size; ++i) {
          // last carries on across chunk borders, because the writer does not start its comparison
          // anew for each chunk. The copy pushed below is a full frame that no longer needs the
          // ones before it.
          UnpackFrame(body.via.array.ptr[i], last);
          r.replay.frames.push_back(last);
        }
      } else if (kind == kSummaryChunk) {
        r.replay.summary = UnpackSummary(body);
        summary = true;
      } else {
        throw Malformed("a chunk of unknown kind " + std::to_string(kind));
      }
    } catch (const std::exception& e) {
      // The checksum held, so the writer wrote these bytes: another program's file, or ours gone wrong.
      r.status = ReadStatus::Damaged;
      r.message = "damaged: chunk " + std::to_string(chunk) + " at byte " + std::to_string(at) + ": " + e.what();
      return r;
    }
    // Eight bytes of length and checksum, then the payload: a chunk at byte 10 with 200 bytes of
    // payload puts the next one at 218.
    at += 8 + length;
    ++chunk;
  }
  if (!r.hasHeader) {
    r.status = ReadStatus::CutShort;
    r.message = "cut short before its header";
    return r;
  }
  // Every chunk read was whole, so the file ends on a chunk border. A Writer closed without Finish
  // leads here too, with its frames kept.
  if (!summary) {
    r.status = ReadStatus::CutShort;
    r.message = "cut short " + FramesSoFar(r.replay) + ": the recording stopped before the race ended";
    return r;
  }
  r.status = ReadStatus::Complete;
  return r;
}

// ---- writing -----------------------------------------------------------------------------------

Writer::~Writer() { Close(); }

// Ends any file still open, then writes magic, version and header at once, so a race that stops
// early can still be identified. The running frame and the counts start afresh, which lets one
// Writer record several files in turn.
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
  msgpack::sbuffer buf;
  Packer p(buf);
  p.pack_array(2);
  p.pack(int(kHeaderChunk));
  PackHeader(p, header);
  WriteChunk({buf.data(), buf.data() + buf.size()});
  last_ = Frame{};
  last_.dt = header.frameLength;
  frames_ = 0;
  pending_.clear();
  pendingCount_ = 0;
  return error_.empty();
}

// Codes the frame at once against the one before and keeps only the bytes, so up to
// kFramesPerChunk - 1 frames wait in memory and are not yet in the file. Without an open file it
// does nothing.
void Writer::Add(const Frame& frame) {
  if (!file_) return;
  msgpack::sbuffer buf;
  Packer p(buf);
  PackFrame(p, frame, last_);
  pending_.insert(pending_.end(), buf.data(), buf.data() + buf.size());
  // Must follow PackFrame: set earlier, the frame would be compared with itself and its changed
  // axes, keys and time would go unwritten.
  last_ = frame;
  ++pendingCount_;
  ++frames_;
  if (pendingCount_ >= kFramesPerChunk) FlushFrames();
}

void Writer::FlushFrames() {
  if (!file_ || pendingCount_ == 0) return;
  msgpack::sbuffer buf;
  Packer p(buf);
  p.pack_array(2);
  p.pack(int(kFramesChunk));
  // Packs only the head of the array. Its elements simply follow in msgpack, so the maps Add has
  // already packed can be appended as they are; pendingCount_ must equal the number of maps in
  // pending_.
  p.pack_array(static_cast<std::uint32_t>(pendingCount_));
  std::vector<char> payload(buf.data(), buf.data() + buf.size());
  payload.insert(payload.end(), pending_.begin(), pending_.end());
  WriteChunk(payload);
  pending_.clear();
  pendingCount_ = 0;
}

// Lays out length, checksum and payload in the order ParseReplay reads them. Only the first error
// is kept, so failures that follow from it do not hide it. file_ must be open; the callers see to
// that.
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

// Pending frames go out before the summary, as the reader refuses anything after it. The result is
// true only if no write since Open failed and the close worked. Without an open file, as on a
// second call, it is false.
bool Writer::Finish(const Summary& summary) {
  if (!file_) return false;
  FlushFrames();
  msgpack::sbuffer buf;
  Packer p(buf);
  p.pack_array(2);
  p.pack(int(kSummaryChunk));
  PackSummary(p, summary);
  WriteChunk({buf.data(), buf.data() + buf.size()});
  const bool ok = error_.empty();
  Close();
  return ok && error_.empty();
}

// Flushes first, since FlushFrames does nothing once file_ is null. fclose can still fail while
// passing on buffered bytes, so its result counts as well. The null file_ makes later calls do
// nothing, the destructor's included.
void Writer::Close() {
  if (!file_) return;
  FlushFrames();
  if (std::fclose(file_) != 0 && error_.empty()) error_ = path_.string() + ": close failed";
  file_ = nullptr;
}

}  // namespace moto::replay
