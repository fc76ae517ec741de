/*
 * Stands a phone up from a replay's header, runs the recorded frames on it one at a time and
 * compares physics hashes after each. The constructor does all the setup and leaves a reason in
 * `error_` when it cannot; Step then delivers a frame's messages, lends the frame to the input
 * source, runs the world and calls Compare. Verify drives this from a read result to a verdict and
 * stops early once a differing object is named. The phone holds a reference to the replay, so the
 * replay must outlive it.
 */
#include "replay/replay_phone.h"

#include <cstdio>
#include <cstring>

#include "frontend/touch_steering.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/content_error.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/protocol.h"
#include "platform/physics/state_hash.h"

namespace moto::replay {
namespace {

/// The button at an object path ("Canvas/Image/Buttons/Pause"), or null.
Button* ButtonAt(World& world, const std::string& path) {
  // Splits at the first slash: "Canvas/Image/Buttons/Pause" finds the root "Canvas", then
  // "Image/Buttons/Pause" below it. A path without a slash names the root itself.
  const auto slash = path.find('/');
  GameObject* root = world.Find(path.substr(0, slash));
  if (root && slash != std::string::npos) {
    Transform* t = root->transform().Find(path.substr(slash + 1));
    root = t ? &t->gameObject() : nullptr;
  }
  return root ? root->GetComponent<Button>() : nullptr;
}

net::DecodeLimits ReplayLimits() {
  // As a phone's session decodes what its server sends.
  net::DecodeLimits limits;
  // A tighter limit here would drop a message that the recorded phone acted on, and the two runs
  // would part.
  limits.maxMessageBytes = 1 << 20;
  limits.maxContainer = 4096;
  limits.maxString = 65536;
  return limits;
}

}  // namespace

/// Gives the phone what the recorded frame's input phase saw: axes, keys, touches and the stick
/// where the thumb had it.
class ReplayPhone::Input : public InputSource {
 public:
  // Borrowed from the replay: Step sets it just before the world's frame and clears it after.
  // While null, Sample leaves the input state alone.
  const Frame* frame = nullptr;
  void Sample(World& world, InputState& state) override {
    if (!frame) return;
    const FrameInput& in = frame->input;
    state.vertical = in.vertical;
    state.horizontal = in.horizontal;
    state.mouseX = in.mouseX;
    state.mouseY = in.mouseY;
    state.keysHeld = in.keys;
    state.touches = in.touches;
    // Found on the first sampled frame and kept; while the reference is empty each frame looks
    // again, and a scene without the stick just skips the block below.
    if (!stick_)
      if (GameObject* image = world.Find("Image"))
        if (auto* input = image->GetComponent<frontend::kz1>()) stick_ = input->stick();
    if (frontend::kz* stick = stick_.get()) {
      stick->moveDelta = {in.stick.x, in.stick.y};
      if (stick->content) stick->content->anchoredPosition = {in.stick.knobX, in.stick.knobY};
    }
    // Clicks come last, so a button's handler runs with this frame's axes, keys and stick already
    // in place. A path that leads to no button is skipped.
    for (const std::string& path : in.clicks)
      if (Button* button = ButtonAt(world, path)) button->Click();
  }

 private:
  Ref<frontend::kz> stick_;
};

// The order matters: content is checked before a world exists, and preferences, clock, random
// numbers and room are set before the scene loads, so whatever reads them while loading sees the
// recorded values.
ReplayPhone::ReplayPhone(const Replay& replay, const ReplayOptions& options) : replay_(replay) {
  const Header& h = replay.header;
  const std::filesystem::path content = options.contentDir.empty() ? game::DefaultContentDir() : options.contentDir;
  // Joins the content used at load with what later frames first used, so a differing file is
  // refused up front instead of showing as a physics difference mid-race.
  std::vector<ContentEntry> all = h.content;
  for (const Frame& f : replay.frames) all.insert(all.end(), f.content.begin(), f.content.end());
  if (std::string diff = FirstContentDifference(content, all); !diff.empty()) {
    error_ = "recorded with other content (content hash " + Hex(h.contentHash) + "): " + diff;
    return;
  }
  game::RegisterGameComponents(registry_);
  game::PhoneOptions phone;
  phone.contentDir = content;
  phone.seed = h.seed;
  world_ = game::MakePhone(registry_, phone);
  World& world = *world_;
  for (const auto& [key, value] : h.prefs) world.prefs().SetInt(key, value);
  world.time().Restore(h.clock);
  // The seed alone is not enough: with 3 numbers drawn before the start, the race's first draw has
  // to be the fourth of the sequence.
  world.random().SeekTo(h.seed, h.randomDraws);
  if (h.session) {
    auto* client = net::NetworkClient::Find(world);
    std::string why;
    auto room = net::DecodeServerMessage(h.session->room, ReplayLimits(), &why);
    auto props = net::DecodeServerMessage(h.session->properties, ReplayLimits(), &why);
    const auto* joined = room ? std::get_if<net::JoinedRoom>(&*room) : nullptr;
    const auto* own = props ? std::get_if<net::PropertiesChanged>(&*props) : nullptr;
    // Both blobs must decode and be of the expected message type. `why` stays empty when they
    // decode to another type, hence the optional tail of the message.
    if (!client || !joined || !own) {
      error_ = "damaged: the room it was recorded in does not decode" + (why.empty() ? "" : ": " + why);
      return;
    }
    net::SessionSnapshot s;
    s.room = *joined;
    s.localProperties = own->changed;
    s.nickName = h.session->nickName;
    s.onlineCount = h.session->onlineCount;
    client->BeginReplay(s, h.session->sinceStreamsSent);
  }
  try {
    world.LoadSceneNow(h.scene);
  } catch (const ContentError& e) {
    error_ = std::string("its scene does not load: ") + e.what();
    return;
  }
  if (options.afterLoad) options.afterLoad(world);
  input_ = std::make_unique<Input>();
  world.SetInputSource(input_.get());
}

ReplayPhone::~ReplayPhone() {
  // `input_` is declared after `world_` and so is destroyed first; without this the world would
  // hold a dangling pointer. There is no world when the content check refused.
  if (world_) world_->SetInputSource(nullptr);
}

// The restored clock need not start at zero: started at 12.5 and now at 14.0, this gives 1.5.
double ReplayPhone::time() const { return world_ ? world_->time().time() - replay_.header.clock.time : 0; }

bool ReplayPhone::Step() {
  // After a failed setup `input_` is null, so no frame may run. A mismatch does not stop stepping;
  // that is left to the caller.
  if (!error_.empty() || done()) return false;
  const Frame& f = replay_.frames[static_cast<std::size_t>(next_)];
  // Messages go in before the world runs, so they take effect in the frame that recorded them.
  if (!f.messages.empty()) {
    auto* client = net::NetworkClient::Find(*world_);
    for (const auto& bytes : f.messages) {
      if (bytes.empty()) {
        if (client) client->session().Inject(nullptr);
        continue;
      }
      std::string why;
      auto m = net::DecodeServerMessage(bytes, ReplayLimits(), &why);
      if (!m) {
        // The chunk's checksum held, so this is how the message came: the phone dropped it too.
        continue;
      }
      if (client) client->session().Inject(&*m);
    }
  }
  input_->frame = &f;
  world_->Frame(f.dt);
  input_->frame = nullptr;
  // Counted before comparing, so reported frames start at 1: a difference in `frames[0]` is frame
  // 1.
  ++next_;
  const std::uint64_t hash = PhysicsStateHash(*world_);
  watch_.Observe(*world_, time(), hash);
  Compare(f, hash);
  return true;
}

// Works in two stages: find the first differing frame, then wait for a full check to name an
// object. Names are taken in first, as they are sent only when they change and a later check
// relies on the latest list.
void ReplayPhone::Compare(const Frame& f, std::uint64_t hash) {
  if (f.objectNames) names_ = *f.objectNames;
  const bool looking = mismatch_.frame < 0 || mismatch_.object.empty();
  if (!looking) return;
  if (mismatch_.frame < 0) {
    // Different hashes can fold to the same 16 bits, so a full check also compares all 64.
    if (Fold(hash) != f.fold || (f.check && f.check->world != hash)) {
      mismatch_.frame = next_;
      mismatch_.time = time();
    } else {
      checks_ += f.check ? 2 : 1;
    }
  }
  if (mismatch_.frame < 0 || !f.check) return;
  // The first full check from the first differing frame names the object.
  const std::vector<ObjectState> now = PhysicsObjects(*world_);
  mismatch_.objectFrame = next_;
  // `names_[i]` belongs to `objects[i]`, so the first difference is the first in recorded order.
  for (std::size_t i = 0; i < names_.size() && i < f.check->objects.size(); ++i) {
    const ObjectState* here = nullptr;
    for (const auto& o : now)
      if (o.path == names_[i]) here = &o;
    if (!here) {
      mismatch_.object = "\"" + names_[i] + "\" (gone here)";
      return;
    }
    if (here->hash != f.check->objects[i]) {
      mismatch_.object = "\"" + names_[i] + "\"";
      return;
    }
  }
  for (const auto& o : now)
    if (std::find(names_.begin(), names_.end(), o.path) == names_.end()) {
      mismatch_.object = "\"" + o.path + "\" (not in the recording)";
      return;
    }
  // This text also ends the search, since a non-empty object stops both Compare and the loop in
  // Verify.
  mismatch_.object = "(no single object: only the whole state's hash)";
}

Summary ReplayPhone::Summarize() { return watch_.Take(next_); }

Outcome Verify(const std::filesystem::path& file, const ReplayOptions& options) {
  return Verify(ReadReplay(file), options);
}

Outcome Verify(const ReadResult& read, const ReplayOptions& options) {
  Outcome out;
  out.read = read.status;
  // A cut-short file is still worth replaying if it has a header; without one there is nothing to
  // set the phone up from.
  const bool playable = read.status == ReadStatus::Complete || (read.status == ReadStatus::CutShort && read.hasHeader);
  if (!playable) {
    out.verdict = Outcome::Verdict::Refused;
    out.line = read.message;
    return out;
  }
  const auto wallStart = std::chrono::steady_clock::now();
  ReplayPhone phone(read.replay, options);
  if (!phone.error().empty()) {
    out.verdict = Outcome::Verdict::Refused;
    out.line = phone.error();
    return out;
  }
  // Past the first difference only as far as the check that names its object.
  while (phone.Step())
    if (phone.mismatch().frame >= 0 && !phone.mismatch().object.empty()) break;
  out.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  out.frames = phone.frame();
  out.raceSeconds = phone.time();
  out.checks = phone.checksPassed();
  out.mismatch = phone.mismatch();
  out.replayed = phone.Summarize();
  if (out.mismatch.frame >= 0) {
    char line[512];
    // The object's frame is added only when it is later: a difference at frame 57 with the next
    // full check at 100 ends in "(at frame 100)". The temporary string behind `c_str()` lives
    // until the call returns.
    std::snprintf(line, sizeof line, "differs from frame %lld (%.2f s): the physics state is not the one recorded; first object that differs: %s%s",
                  static_cast<long long>(out.mismatch.frame), out.mismatch.time,
                  out.mismatch.object.empty() ? "(the recording ends before its next full check)" : out.mismatch.object.c_str(),
                  out.mismatch.objectFrame > out.mismatch.frame
                      ? (" (at frame " + std::to_string(out.mismatch.objectFrame) + ")").c_str()
                      : "");
    out.verdict = Outcome::Verdict::Differs;
    out.line = line;
    return out;
  }
  // Must come before the summary comparison, because a cut-short replay has no summary to
  // dereference.
  if (read.status == ReadStatus::CutShort) {
    out.verdict = Outcome::Verdict::CutShort;
    out.line = read.message + "; every check up to there passed";
    return out;
  }
  if (std::string diff = FirstSummaryDifference(*read.replay.summary, out.replayed); !diff.empty()) {
    // `frame` stays -1 here, as the states matched; the summary text alone makes `found()` true.
    out.mismatch.summary = diff;
    out.verdict = Outcome::Verdict::Differs;
    out.line = "differs at the end: " + diff;
    return out;
  }
  out.verdict = Outcome::Verdict::Same;
  out.line = "same race: every check passed";
  return out;
}

}  // namespace moto::replay
