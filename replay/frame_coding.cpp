/*
 * Writes a frame as a map of what changed since the frame before, and reads such a map over that
 * earlier frame. An absent key leaves the time step, the axes, the keys held and the stick as they
 * were, so frames must be read in order, from the same starting frame the writer compared with.
 * What belongs to one frame alone is cleared before reading. The state fold is written for every
 * frame and demanded on reading.
 */
#include <cstring>

#include "replay/replay_coding.h"

namespace moto::replay {
namespace {

// Compares bits, not values: 0.0 and -0.0 count as a change, while a NaN with the same bits does
// not and so is not written again.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Frame map keys.
enum FrameKey : int {
  // These numbers are the keys in the file, from kDt = 0 to kClicks = 13. Inserting a key in the
  // middle would renumber the later ones and misread existing recordings.
  kDt = 0, kVertical, kHorizontal, kMouseX, kMouseY, kKeys, kTouches, kStick, kMessages, kContent, kFold, kCheck,
  kObjectNames, kClicks,
};

}  // namespace

void PackFrame(Packer& p, const Frame& f, const Frame& last) {
  const FrameInput& in = f.input;
  const FrameInput& was = last.input;
  std::uint32_t n = 0;
  // Two kinds of flag: the time step, axes, keys and stick ask whether they differ from `last`,
  // the others only whether this frame has anything to hold.
  const bool dt = !SameBits(f.dt, last.dt), v = !SameBits(in.vertical, was.vertical),
             h = !SameBits(in.horizontal, was.horizontal), mx = !SameBits(in.mouseX, was.mouseX),
             my = !SameBits(in.mouseY, was.mouseY), keys = in.keys != was.keys, touches = !in.touches.empty(),
             stick = !(SameBits(in.stick.x, was.stick.x) && SameBits(in.stick.y, was.stick.y) &&
                       SameBits(in.stick.knobX, was.stick.knobX) && SameBits(in.stick.knobY, was.stick.knobY)),
             messages = !f.messages.empty(), content = !f.content.empty(), check = f.check.has_value(),
             names = f.objectNames.has_value(), clicks = !in.clicks.empty();
  // A msgpack map states its size before its entries. The 1 is the fold, so an unchanged frame
  // gives 1, and one with a new time step and some touches gives 3. Each flag must match one block
  // below, or the reader would take the wrong number of entries.
  n = dt + v + h + mx + my + keys + touches + stick + messages + content + 1 + check + names + clicks;
  p.pack_map(n);
  if (dt) p.pack(int(kDt)), p.pack_float(f.dt);
  if (v) p.pack(int(kVertical)), p.pack_float(in.vertical);
  if (h) p.pack(int(kHorizontal)), p.pack_float(in.horizontal);
  if (mx) p.pack(int(kMouseX)), p.pack_float(in.mouseX);
  if (my) p.pack(int(kMouseY)), p.pack_float(in.mouseY);
  // The whole list is written, even when it has become empty: leaving the key out would mean the
  // old keys are still held.
  if (keys) {
    p.pack(int(kKeys));
    p.pack(in.keys);
  }
  if (touches) {
    p.pack(int(kTouches));
    p.pack_array(static_cast<std::uint32_t>(in.touches.size()));
    for (const Touch& t : in.touches) {
      // The reader takes these six by position, so the order and the count must change on both
      // sides together.
      p.pack_array(6);
      p.pack(t.fingerId);
      p.pack_float(t.position.x);
      p.pack_float(t.position.y);
      p.pack_float(t.deltaPosition.x);
      p.pack_float(t.deltaPosition.y);
      p.pack(static_cast<int>(t.phase));
    }
  }
  // One changed part writes all four, since the reader replaces the stick as a whole.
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

// `f` comes in holding the previous frame and is changed in place, so a Malformed thrown midway
// leaves it partly updated.
void UnpackFrame(const msgpack::object& o, Frame& f) {
  Expect(o, msgpack::type::MAP, "a frame");
  // Touches, messages, content and checks belong to their own frame; the rest carries over.
  f.input.touches.clear();
  f.input.clicks.clear();
  f.messages.clear();
  f.content.clear();
  f.check.reset();
  f.objectNames.reset();
  // `f.fold` may still hold the previous frame's value, so only this flag tells that the key was
  // there.
  bool fold = false;
  for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
    const msgpack::object& k = o.via.map.ptr[i].key;
    const msgpack::object& v = o.via.map.ptr[i].val;
    switch (As<int>(k, "a frame key")) {
      case kDt:
        f.dt = AsFloat(v, "a frame time");
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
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
          // The size is checked before the six elements are indexed.
          if (a.via.array.size != 6) throw Malformed("a touch has the wrong size");
          Touch touch;
          touch.fingerId = As<int>(a.via.array.ptr[0], "a finger");
          touch.position = {AsFloat(a.via.array.ptr[1], "a touch"), AsFloat(a.via.array.ptr[2], "a touch")};
          touch.deltaPosition = {AsFloat(a.via.array.ptr[3], "a touch"), AsFloat(a.via.array.ptr[4], "a touch")};
          const int phase = As<int>(a.via.array.ptr[5], "a touch phase");
          // Checked as an int before the cast, so that no number outside the range becomes a
          // TouchPhase.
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
      // An unknown key is refused, not skipped, so a new FrameKey needs a case here as well as a
      // block in PackFrame.
      default: throw Malformed("a frame has an unknown key");
    }
  }
  if (!fold) throw Malformed("a frame lacks its state fold");
}

}  // namespace moto::replay
