/*
 * Gathers what a replay is held against: hashes of content files, a hash of each physics object,
 * and a summary of how the race stood. RaceWatch updates its summary from the world in Observe,
 * and Take copies it out without touching the world. The two difference functions stop at the
 * first mismatch and word it as one line.
 */
#include "replay/race_state.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "bike/zelvo_torvane.h"
#include "platform/engine/content_error.h"
#include "platform/engine/scene_loader.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/state_hash.h"
#include "platform/physics/wheel_collider.h"

namespace moto::replay {

// Pads with zeros: 255 gives "00000000000000ff".
std::string Hex(std::uint64_t v) {
  char s[24];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

std::optional<std::uint64_t> HashContentFile(const std::filesystem::path& contentDir, const std::string& kind,
                                             const std::string& name) {
  // The names come from a file: nothing may step outside the folder it names.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.starts_with(".") || name.find('\0') != std::string::npos)
    return std::nullopt;
  std::filesystem::path file;
  if (kind == "scene") file = contentDir / "scenes" / (name + ".json");
  else if (kind == "template") file = contentDir / "templates" / (name + ".json");
  else return std::nullopt;
  // Only a ContentError becomes nullopt; other exceptions pass through.
  try {
    const std::string text = SceneLoader::ReadJsonFile(file.string()).dump();
    StateHasher f;
    f.Add(text.data(), text.size());
    return f.value();
  } catch (const ContentError&) {
    return std::nullopt;
  }
}

// A file that does not parse is also reported as missing, since HashContentFile gives nullopt for
// both.
std::string FirstContentDifference(const std::filesystem::path& contentDir, const std::vector<ContentEntry>& entries) {
  for (const ContentEntry& e : entries) {
    const auto here = HashContentFile(contentDir, e.kind, e.name);
    if (!here) return e.kind + " \"" + e.name + "\" is missing here";
    if (*here != e.hash) return e.kind + " \"" + e.name + "\" is not the one recorded";
  }
  return {};
}

std::vector<ObjectState> PhysicsObjects(World& world) {
  std::vector<ObjectState> out;
  // Gives each object's slot in `out` and `hashes`, which grow together. The map is only looked
  // up, never walked, so pointer values do not affect the order of the result.
  std::map<const GameObject*, std::size_t> index;
  std::vector<StateHasher> hashes;
  for (Component* c : world.components()) {
    auto* rb = dynamic_cast<Rigidbody*>(c);
    auto* wc = rb ? nullptr : dynamic_cast<WheelCollider*>(c);
    if (!rb && !wc) continue;
    const GameObject* o = &c->gameObject();
    // When the object is already known, emplace returns its old slot, so several components of one
    // object feed a single hash.
    auto [it, fresh] = index.emplace(o, out.size());
    if (fresh) {
      out.push_back({o->path(), 0});
      hashes.emplace_back();
    }
    StateHasher& h = hashes[it->second];
    // The hash depends on the order of these calls. Reordering them or adding a quantity changes
    // it, and object hashes in existing recordings would no longer match.
    if (rb) {
      h.Add(rb->position());
      h.Add(rb->rotation());
      h.Add(rb->velocity());
      h.Add(rb->angularVelocity());
    } else {
      h.Add(wc->angularVelocity());
      h.Add(wc->suspensionExtension());
    }
  }
  // Two objects of one path (copies of one template) are told apart by their order.
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].hash = hashes[i].value();
    // Three objects at "Bike/Wheel" become "Bike/Wheel", "Bike/Wheel #2" and "Bike/Wheel #3".
    if (int n = ++seen[out[i].path]; n > 1) out[i].path += " #" + std::to_string(n);
  }
  return out;
}

// XORs the four 16-bit quarters: 0x0001000200030004 gives 1 ^ 2 ^ 3 ^ 4 = 4. Different hashes can
// share a fold, so equal folds do not prove equal states.
std::uint16_t Fold(std::uint64_t hash) {
  return static_cast<std::uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

void RaceWatch::Observe(World& world, double sinceStart, std::uint64_t stateHash) {
  last_.result = TextOf(world, "Result");
  last_.secondLine = TextOf(world, "Result Line");
  last_.clock = TextOf(world, "Text (1)");
  last_.finalHash = stateHash;
  // Set once, on the first observed frame that shows a result; later changes of the text keep this
  // time, while the texts above follow the latest frame.
  if (last_.resultTime < 0 && !last_.result.empty()) last_.resultTime = sinceStart;
  // Bikes are matched by name and listed in the order first seen. One that leaves the world keeps
  // its last waypoint and top speed.
  for (auto* bike : world.FindObjectsOfType<bike::ZelvoTorvane>()) {
    const std::string& name = bike->gameObject().name;
    Summary::Bike* b = nullptr;
    for (auto& known : bikes_)
      if (known.name == name) b = &known;
    if (!b) {
      bikes_.push_back({name, 0, 0});
      // Taken after push_back, which may move the elements.
      b = &bikes_.back();
    }
    b->waypoint = bike->nextWaypoint();
    if (bike->Speed > b->topSpeedKmh) b->topSpeedKmh = bike->Speed;
  }
}

Summary RaceWatch::Take(std::int64_t frames) const {
  Summary s = last_;
  s.frames = frames;
  s.bikes = bikes_;
  return s;
}

std::string FirstSummaryDifference(const Summary& a, const Summary& b) {
  auto differ = [](const std::string& what, const std::string& x, const std::string& y) {
    return what + ": recorded \"" + x + "\", replayed \"" + y + "\"";
  };
  // The final hash is compared last, so a difference that a person can read is reported before a
  // bare hash.
  if (a.frames != b.frames) return differ("frames", std::to_string(a.frames), std::to_string(b.frames));
  if (a.result != b.result) return differ("result", a.result, b.result);
  if (a.secondLine != b.secondLine) return differ("second result line", a.secondLine, b.secondLine);
  if (a.clock != b.clock) return differ("race clock", a.clock, b.clock);
  // Compares the exact bits, while the message rounds to three decimals, so both times may print
  // alike, such as "61.200 s".
  if (std::memcmp(&a.resultTime, &b.resultTime, sizeof a.resultTime) != 0) {
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%.3f s", a.resultTime);
    std::snprintf(y, sizeof y, "%.3f s", b.resultTime);
    return differ("time of the result", x, y);
  }
  // Equal sizes are needed before the loop indexes both lists.
  if (a.bikes.size() != b.bikes.size())
    return differ("bikes", std::to_string(a.bikes.size()), std::to_string(b.bikes.size()));
  for (std::size_t i = 0; i < a.bikes.size(); ++i) {
    const auto &x = a.bikes[i], &y = b.bikes[i];
    if (x.name != y.name) return differ("bike " + std::to_string(i + 1), x.name, y.name);
    if (x.waypoint != y.waypoint)
      return differ(x.name + "'s waypoint", std::to_string(x.waypoint), std::to_string(y.waypoint));
    if (std::memcmp(&x.topSpeedKmh, &y.topSpeedKmh, sizeof x.topSpeedKmh) != 0)
      return differ(x.name + "'s top speed", std::to_string(x.topSpeedKmh), std::to_string(y.topSpeedKmh));
  }
  if (a.finalHash != b.finalHash) return differ("final physics state hash", Hex(a.finalHash), Hex(b.finalHash));
  return {};
}

}  // namespace moto::replay
