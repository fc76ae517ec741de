/*
 * Taps one running race and hands it frame by frame to a Writer. The constructor copies the
 * world's starting state into the header; then each frame gathers in frame_. Network deliveries
 * arrive through the onDeliver callback, Sample adds the input and the presses made while the
 * inner source runs, and AfterFrame adds time, content and physics hashes, writes the frame and
 * empties frame_. Open must come before the first AfterFrame, or the Writer drops frames that are
 * still counted here.
 */
#include "replay/recorder.h"

#include <algorithm>
#include <cmath>

#include "frontend/touch_steering.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/protocol.h"
#include "platform/physics/state_hash.h"

namespace moto::replay {
namespace {

// Null when the object, its component or the stick is not there; Sample then asks again on the
// next frame.
frontend::kz* FindStick(World& world) {
  GameObject* image = world.Find("Image");
  auto* input = image ? image->GetComponent<frontend::kz1>() : nullptr;
  return input ? input->stick() : nullptr;
}

ContentEntry Entry(World& world, const World::ContentUse& use) {
  return {use.kind, use.name, HashContentFile(world.settings().contentDir, use.kind, use.name).value_or(0)};
}

}  // namespace

Recorder::Recorder(World& world, const RecordInfo& info, InputSource* inner) : world_(world), inner_(inner) {
  header_.recordedBy = info.recordedBy;
  header_.mode = info.mode;
  header_.level = info.level;
  header_.player = info.player;
  header_.scene = world.sceneName();
  header_.seed = world.random().seed();
  header_.randomDraws = world.random().draws();
  header_.frameLength = world.time().fixedDeltaTime;
  header_.clock = world.time().Save();
  for (const auto& [key, value] : world.prefs().values()) header_.prefs[key] = value;
  for (const auto& use : world.contentUsed()) header_.content.push_back(Entry(world, use));
  // Content used up to here is in the header; AfterFrame lists only what comes later.
  contentSeen_ = world.contentUsed().size();
  header_.contentHash = ContentListHash(header_.content);
  // Starting at 12.4 s stores 12, so the first full check comes once the time reaches 13.
  lastCheckSecond_ = static_cast<std::int64_t>(std::floor(world.time().time()));
  if (auto* client = net::NetworkClient::Find(world)) {
    net::ClientSession& session = client->session();
    if (session.inRoom()) {
      const net::SessionSnapshot s = session.Snapshot();
      SessionStart start;
      start.room = net::Encode(net::ServerMessage{s.room});
      start.properties = net::Encode(net::ServerMessage{net::PropertiesChanged{s.room.localActor, s.localProperties}});
      start.nickName = s.nickName;
      start.onlineCount = s.onlineCount;
      start.sinceStreamsSent = client->sinceStreamsSent();
      header_.session = std::move(start);
    }
    // The callback holds this, so it must be gone before the recorder is; Detach sees to that. A
    // null message becomes an empty entry and keeps its place in the order.
    session.onDeliver = [this](const net::ServerMessage* m) {
      frame_.messages.push_back(m ? net::Encode(*m) : std::vector<std::uint8_t>{});
    };
    tapped_ = true;
  }
}

Recorder::~Recorder() {
  Detach();
  writer_.Close();
}

// Looks the client up again, as it may have gone since the constructor. tapped_ makes a second
// call do nothing, so Finish, Abandon and the destructor can all come here.
void Recorder::Detach() {
  if (!tapped_) return;
  if (auto* client = net::NetworkClient::Find(world_)) client->session().onDeliver = nullptr;
  tapped_ = false;
}

bool Recorder::Open(const std::filesystem::path& file) { return writer_.Open(file, header_); }

void Recorder::HookButtons(World& world) {
  // Buttons come and go with objects; between such changes there is nothing new to listen to.
  const bool gone = std::erase_if(hooked_, [](const Ref<Button>& b) { return !b; }) > 0;
  if (!gone && world.components().size() == componentsSeen_) return;
  componentsSeen_ = world.components().size();
  for (Component* c : world.components()) {
    auto* button = dynamic_cast<Button*>(c);
    // A rescan meets known buttons again; a second listener would log one press twice.
    if (!button || std::any_of(hooked_.begin(), hooked_.end(), [&](const Ref<Button>& b) { return b.get() == button; }))
      continue;
    hooked_.emplace_back(button);
    // Listeners are not removed, so one can fire after the recorder has gone; lock then yields
    // nothing.
    std::weak_ptr<ClickLog> log = clicks_;
    button->AddListener([log, button] {
      if (auto l = log.lock(); l && l->sampling) l->paths.push_back(button->gameObject().path());
    });
  }
}

void Recorder::Sample(World& world, InputState& state) {
  // Presses made through the input (the window's pointer on the race screen) are input too; the
  // game's own presses happen again by themselves in a replay.
  HookButtons(world);
  clicks_->sampling = true;
  clicks_->paths.clear();
  if (inner_) inner_->Sample(world, state);
  clicks_->sampling = false;
  frame_.input.clicks = std::move(clicks_->paths);
  clicks_->paths.clear();
  FrameInput& in = frame_.input;
  in.vertical = state.vertical;
  in.horizontal = state.horizontal;
  in.mouseX = state.mouseX;
  in.mouseY = state.mouseY;
  in.keys = state.keysHeld;
  in.touches = state.touches;
  if (!stick_) stick_ = FindStick(world);
  if (frontend::kz* stick = stick_.get()) {
    const Vector2 knob = stick->content ? stick->content->anchoredPosition : Vector2{};
    in.stick = {stick->moveDelta.x, stick->moveDelta.y, knob.x, knob.y};
  } else {
    in.stick = {};
  }
}

void Recorder::AfterFrame() {
  // A recorder made as a scene came in, at the end of a frame, begins with the next frame.
  if (finished_ || world_.time().frameCount() == header_.clock.frameCount) return;
  frame_.dt = world_.time().unscaledDeltaTime();
  const auto& used = world_.contentUsed();
  for (; contentSeen_ < used.size(); ++contentSeen_) frame_.content.push_back(Entry(world_, used[contentSeen_]));
  const std::uint64_t hash = PhysicsStateHash(world_);
  frame_.fold = Fold(hash);
  const auto second = static_cast<std::int64_t>(std::floor(world_.time().time()));
  // A jump from 4.9 s to 7.1 s gives one check, not three, and lastCheckSecond_ goes straight to
  // 7.
  if (second > lastCheckSecond_) {
    lastCheckSecond_ = second;
    StateCheck check;
    check.world = hash;
    std::vector<std::string> names;
    for (const ObjectState& o : PhysicsObjects(world_)) {
      names.push_back(o.path);
      check.objects.push_back(o.hash);
    }
    // Object hashes match names by position, so the names are written only when they differ from
    // the last list written.
    if (names != lastNames_) {
      frame_.objectNames = names;
      lastNames_ = std::move(names);
    }
    frame_.check = std::move(check);
  }
  writer_.Add(frame_);
  ++frames_;
  watch_.Observe(world_, world_.time().time() - header_.clock.time, hash);
  frame_ = Frame{};
}

bool Recorder::Finish() {
  // A repeated call answers from the stored error, since Finish on a closed writer would return
  // false.
  if (finished_) return writer_.error().empty();
  finished_ = true;
  Detach();
  summary_ = watch_.Take(frames_);
  return writer_.Finish(summary_);
}

void Recorder::Abandon() {
  finished_ = true;
  Detach();
  writer_.Close();
}

}  // namespace moto::replay
