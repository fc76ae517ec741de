/*
 * Runs a race of one to four phones inside one process, through the real lobby widgets, and
 * reports how it ended. The session's constructor builds the phones and, when no server is given,
 * the relay they meet on; GatherAndStart then takes them from login to a loaded race, and Race
 * steps them until the phones still taking part show a result or the time limit is reached.
 * Waiting goes through Step, which runs one frame of each active phone in turn and holds game time
 * to a set multiple of wall time. Construction and recording failures are kept in error_, lobby
 * failures come back in `why`, and RunOnline turns both into exit codes.
 */
#include "apps/moto/online_job.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/moto/command.h"
#include "apps/moto/lobby_widgets.h"
#include "apps/moto/race_autopilot.h"
#include "bike/zelvo_torvane.h"
#include "game/phone.h"
#include "game/registry.h"
#include "online/lobby_main_panel.h"
#include "online/networked_start.h"
#include "online/online_settings.h"
#include "online/player_list_entry.h"
#include "online/room_list_entry.h"
#include "platform/engine/content_error.h"
#include "platform/engine/ui.h"
#include "platform/net/client_session.h"
#include "platform/net/local_relay.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "records/scene_names.h"
#include "replay/recorder.h"

namespace moto::apps {
namespace {

// The steady clock has no meaningful zero, so only differences between two readings are used;
// changes to the system time do not disturb the pacing.
double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The bike this phone rides: its own networked bike, or offline the one the computer does not.
std::string OwnBikeName(World& world) {
  // The first match is taken. The result is empty while the scene has no such bike, as in the
  // menu.
  for (auto* bike : world.FindObjectsOfType<bike::ZelvoTorvane>())
    if (bike->isMine() && !bike->computerRides()) return bike->gameObject().name;
  return {};
}

/// The thumb on this phone's stick, steering this phone's own bike toward its next waypoint.
class OwnBikeAutopilot : public InputSource {
 public:
  void Sample(World& world, InputState& state) override {
    // The name is looked up for every sample because the bike exists only once a race scene is in.
    // Without one the input state is left untouched.
    const std::string name = OwnBikeName(world);
    if (!name.empty()) StickAutopilot(name).Sample(world, state);
  }
};

// Finds the widget by path and clicks it without asking whether its panel is showing. False means
// there is no such object or it has no Button.
bool Press(World& world, std::string_view path) {
  GameObject* o = LobbyObject(world, path);
  Button* button = o ? o->GetComponent<Button>() : nullptr;
  if (!button) return false;
  button->Click();
  return true;
}

bool Type(World& world, std::string_view path, std::string text) {
  GameObject* o = LobbyObject(world, path);
  InputField* field = o ? o->GetComponent<InputField>() : nullptr;
  if (!field) return false;
  field->SetText(std::move(text));
  return true;
}

// Finds this phone's row in the room panel by matching the row's owner with the local actor
// number. Destroyed rows are passed over, since they may still hang under the panel. Null until
// the phone has a row of its own.
online::PlayerListEntry* OwnEntry(World& world) {
  GameObject* panel = LobbyObject(world, "InsideRoomPanel");
  net::NetworkClient* client = net::NetworkClient::Find(world);
  if (!panel || !client) return nullptr;
  for (Transform* t : panel->transform().children())
    if (auto* e = t->gameObject().GetComponent<online::PlayerListEntry>();
        e && !t->gameObject().destroyed() && e->ownerId == client->localActor())
      return e;
  return nullptr;
}

bool OnlineScene(const World& world) { return world.sceneBuildIndex() == 1; }

std::vector<std::string> StandingLines(World& world) {
  std::vector<std::string> lines;
  const bool online = OnlineScene(world);
  const std::vector<const char*> names =
      online ? std::vector<const char*>(scene_names::kPlaceLines.begin(), scene_names::kPlaceLines.end())
             : std::vector<const char*>{scene_names::kOrderText, scene_names::kSecondLineText};
  // Online the number of lines comes from the "wjsl" preference, held to the place lines that
  // exist: 3 gives the first three, 0 gives none. Offline there are two.
  const int count = online ? world.prefs().GetInt("wjsl") : 2;
  for (int k = 0; k < count && k < static_cast<int>(names.size()); ++k) lines.push_back(TextOf(world, names[k]));
  return lines;
}

/// The i-th of the comma-separated server addresses, taken in turn.
std::string NthServer(const std::string& list, int i) {
  const std::vector<std::string> all = net::ServerAddresses(list);
  // The remainder wraps round the list: with three servers the fourth phone has i = 3, and 3 % 3 =
  // 0 puts it on the first.
  return all[static_cast<std::size_t>(i) % all.size()];
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  // The separator goes in only once something has been written, so "a", "b" becomes "a | b" and
  // empty lines at the front leave no trace.
  for (const auto& l : lines) s += (s.empty() ? "" : " | ") + l;
  return s;
}

}  // namespace

// One simulated player. Phones are held by unique_ptr so their addresses stay put while phones_
// grows: the world keeps a pointer to the autopilot, and the recording hook keeps one to the Phone
// itself.
struct OnlineSession::Phone {
  std::unique_ptr<World> world;
  OwnBikeAutopilot autopilot;
  std::string nick;
  bool abandoned = false;
  bool inRace = false;
  // The texts as last seen by Race, which reports a line only when it differs from these.
  std::string lastStandings, lastCountdown, lastResult;
  std::vector<std::string> countdown;
  // Stays true once a running countdown has been seen, even after the countdown is over.
  bool countedDown = false;
  std::unique_ptr<replay::Recorder> recorder;
};

// Failures detected here leave error_ set and the session only partly built, so a caller must look
// at error() before using any phone.
OnlineSession::OnlineSession(const OnlineOptions& options, const game::PhoneOptions& phone) : options_(options) {
  // The command line checks the same range; this covers sessions made directly from code.
  if (options.players < 1 || options.players > 4) {
    error_ = "--players must be 1 to 4";
    return;
  }
  game::RegisterGameComponents(registry_);
  game::PhoneOptions base = phone;
  // The folder has to be spelled out here because the embedded relay reads its settings from a
  // path below it.
  if (base.contentDir.empty()) base.contentDir = game::DefaultContentDir();
  if (options.server.empty()) {
    if (!StartEmbeddedRelay(base)) return;
  } else {
    base.serverAddress = options.server;
    speedUp_ = kServerSpeedUp;
  }
  // A delay is a wall-clock matter: run far ahead of the clock and 100 ms would weigh seconds of
  // game time. Under faults the run keeps close enough that they weigh about what they say.
  if (options.faults.Any()) {
    // Faults can only lower the speed-up, never raise it. The real-time flag is applied after this
    // and wins over both the server's and the faults' value.
    speedUp_ = std::min(speedUp_, kFaultSpeedUp);
    lobbyStepFrames_ = kLobbyStepFrames * kFaultLobbyPatience;
  }
  if (options.realtime) speedUp_ = 1;
  for (int i = 0; i < options.players; ++i)
    if (!AddPhone(i, base)) return;
  // The clock starts after the phones have loaded the menu. Started earlier, the loading time
  // would count as lag, and the first frames would run unpaced to make it up.
  wallStart_ = WallNow();
}

// Changes `base` in place, so the phones made from it afterwards carry the relay and its address.
// Must therefore run before the first AddPhone.
bool OnlineSession::StartEmbeddedRelay(game::PhoneOptions& base) {
  // The phones meet on a relay of this process, serving the deployment's application.
  online::OnlineSettings deployed;
  online::LoadOnlineSettings(base.contentDir / "settings" / "online.json", deployed);
  net::ServerSettings relay;
  // Port 0 lets the system pick a free one; the phones get the actual address from the running
  // relay further down.
  relay.port = 0;
  relay.appIds = {deployed.applicationId};
  relay.logToStderr = std::getenv("MOTO_ONLINE_DEBUG") != nullptr;
  // A phone that vanishes is let go within a couple of seconds, so the others see it leave;
  // over a bad link a silent spell is no sign of that, and the server's usual patience holds.
  if (!options_.faults.Any()) {
    relay.peerTimeoutMinMs = 1000;
    relay.peerTimeoutMaxMs = 2000;
  }
  // The server counts a peer's messages per second of wall time, while these phones' clocks
  // run up to kEmbeddedSpeedUp times faster: the allowance grows by the same factor.
  relay.limits.messagesPerSecond *= kEmbeddedSpeedUp;
  relay.limits.messageBurst *= kEmbeddedSpeedUp;
  speedUp_ = kEmbeddedSpeedUp;
  relay_ = std::make_unique<net::LocalRelay>(relay);
  if (!relay_->running()) {
    error_ = "the embedded relay did not start: " + relay_->error();
    return false;
  }
  base.relay = relay_.get();
  base.serverAddress = relay_->address();
  return true;
}

bool OnlineSession::AddPhone(int i, const game::PhoneOptions& base) {
  auto p = std::make_unique<Phone>();
  game::PhoneOptions o = base;
  // Servers of one cluster, "A,B,C": phone 1 on A, phone 2 on B, and so on in turn.
  if (!options_.server.empty()) o.serverAddress = NthServer(options_.server, i);
  // Each phone gets a seed of its own: with --seed 7 the phones use 7, 8, 9 and 10. The same
  // number also seeds the phone's network faults, so the links do not all lose the same datagrams.
  o.seed = options_.seed + static_cast<std::uint64_t>(i);
  o.faults.toServer = o.faults.toClient = options_.faults;
  o.faults.seed = o.seed;
  o.name = "phone " + std::to_string(i + 1) + ": ";
  o.echoLog = std::getenv("MOTO_ONLINE_DEBUG") != nullptr;
  p->world = game::MakePhone(registry_, o);
  p->world->SetInputSource(&p->autopilot);
  p->nick = "Rider" + std::to_string(i + 1);
  // Each player has chosen a different paint in the menu.
  p->world->prefs().SetInt("y", i % 5);
  // Taken while p still owns the phone: once it is moved into phones_, p is null.
  World& world = *p->world;
  if (!options_.record.empty())
    RecordRaceOf(*p, std::filesystem::path(options_.record) / ("phone" + std::to_string(i + 1) + ".replay"));
  phones_.push_back(std::move(p));
  try {
    world.LoadSceneNow(scene_names::kMenuScene);
  } catch (const ContentError& e) {
    error_ = e.what();
    return false;
  }
  return true;
}

void OnlineSession::RecordRaceOf(Phone& phone, const std::filesystem::path& file) {
  std::error_code ec;
  // The error code is not looked at: whether recording works is decided by Open when the race
  // scene comes in.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Each phone's recording starts where its race does: as the race scene comes in.
  Phone* recorded = &phone;
  phone.world->onSceneLoaded = [this, recorded, file](World& w) {
    // One recording per phone, begun at the first race scene: build position 1 is the online race,
    // 2 the race against the computer that a lone phone gets. The menu passes through here without
    // effect.
    if (recorded->recorder || (w.sceneBuildIndex() != 1 && w.sceneBuildIndex() != 2)) return;
    recorded->recorder = std::make_unique<replay::Recorder>(
        w, replay::RecordInfo{"moto online", "online", 0, recorded->nick}, &recorded->autopilot);
    if (!recorded->recorder->Open(file)) {
      // The first error is kept. The phone races on with its autopilot as input, and
      // FinishRecordings reports the failure at the end.
      if (error_.empty()) error_ = recorded->recorder->error();
      recorded->recorder.reset();
      return;
    }
    // From here the world reads its input through the recorder, which was given the autopilot
    // above.
    w.SetInputSource(recorded->recorder.get());
  };
}

OnlineSession::~OnlineSession() {
  // The phones go before the relay they talk to.
  phones_.clear();
}

bool OnlineSession::FinishRecordings(std::string& why) {
  // A recording that could not start is as much a failure as one that could not end.
  bool ok = error_.empty();
  if (!ok) why = error_;
  for (auto& p : phones_) {
    if (!p->recorder) continue;
    // The world goes back to the autopilot before the recorder is destroyed, so it is not left
    // pointing at a dead input source.
    p->world->SetInputSource(&p->autopilot);
    // Finish stands first in the condition so that it runs for every recorder, even after one has
    // failed; only the first reason is passed on.
    if (!p->recorder->Finish() && ok) {
      why = p->recorder->error();
      ok = false;
    }
    p->recorder.reset();
  }
  return ok;
}

World& OnlineSession::world(int i) const { return *phones_[static_cast<std::size_t>(i)]->world; }
net::NetworkClient& OnlineSession::client(int i) const { return net::NetworkClient::Of(world(i)); }
const std::string& OnlineSession::nick(int i) const { return phones_[static_cast<std::size_t>(i)]->nick; }
bool OnlineSession::abandoned(int i) const { return phones_[static_cast<std::size_t>(i)]->abandoned; }

// Advances the whole session by one frame. Abandoned phones get no frame at all, so to the others
// they fall silent.
void OnlineSession::Step() {
  for (auto& p : phones_)
    if (!p->abandoned) {
      p->world->Frame(options_.frameTime);
      if (p->recorder) p->recorder->AfterFrame();
    }
  ++frames_;
  if (!options_.realtime) {
    // Long enough for the relay's thread to pass on what the frame sent, so that a message
    // arrives a frame or two later in game time, as over a real network.
    std::this_thread::sleep_for(std::chrono::microseconds(400));
  }
  // Never ahead of the wall clock by more than the speed-up the server allows for.
  const double due = wallStart_ + static_cast<double>(frames_) * options_.frameTime / speedUp_;
  // With a speed-up of 10, frame 500 at 0.02 s is 10 s of game time and is due 1 s after the
  // start. A run that is behind gets a negative wait and goes on without this sleep until it has
  // caught up.
  const double wait = due - WallNow();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

// The condition is tested before the first frame, so nothing runs if it already holds, and once
// more after the last, so a change made by that frame still counts.
bool OnlineSession::StepUntil(const std::function<bool()>& done, int maxFrames) {
  for (int k = 0; k < maxFrames; ++k) {
    if (done()) return true;
    Step();
  }
  return done();
}

bool OnlineSession::GatherAndStart(std::string& why) {
  // Seed 7 gives the room "Race 7". Runs that share a server need different seeds to ask for
  // different rooms.
  const std::string room = "Race " + std::to_string(options_.seed);
  if (!LogIn(why) || !CreateRoom(room, why)) return false;
  // The others join one after another from their room lists, so actor numbers follow the phones.
  for (int i = 1; i < count(); ++i)
    if (!JoinListedRoom(i, room, why)) return false;
  return AgreeOnPlayers(why) && ReadyAndStart(why);
}

bool OnlineSession::LogIn(std::string& why) {
  const int n = count();
  for (int i = 0; i < n; ++i)
    if (!Type(world(i), "LoginPanel/PlayerNameInput", nick(i)) || !Press(world(i), "LoginPanel/LoginButton")) {
      why = "phone " + std::to_string(i + 1) + ": the menu scene has no lobby login";
      return false;
    }
  // A phone refused or unanswered is told so at once: waiting longer changes nothing.
  auto anyGone = [&] {
    for (int i = 0; i < n; ++i)
      if (client(i).state() == net::ClientState::Disconnected) return true;
    return false;
  };
  // The wait ends on success and also as soon as a phone is disconnected, so the second look at
  // anyGone() tells the two apart.
  if (StepUntil([&] {
        if (anyGone()) return true;
        for (int i = 0; i < n; ++i)
          if (!client(i).inLobby()) return false;
        return true;
      }, lobbyStepFrames_) && !anyGone())
    return true;
  // The phone that was refused or lost says why; another may merely still be connecting.
  int told = -1;
  // Two passes, so a disconnected phone is named before one that is merely late: if phone 1 is
  // still connecting and phone 3 was refused, the message is about phone 3.
  for (int i = 0; i < n && told < 0; ++i)
    if (client(i).state() == net::ClientState::Disconnected) told = i;
  for (int i = 0; i < n && told < 0; ++i)
    if (!client(i).inLobby()) told = i;
  if (told >= 0) {
    const std::string cause = client(told).session().disconnectCause();
    why = "phone " + std::to_string(told + 1) + " did not reach the lobby (" + std::string(client(told).stateName()) +
          (cause.empty() ? "" : ": " + cause) + ")";
  }
  return false;
}

// The results of the presses and typing are not checked: a missing widget shows up as phone 1 not
// being in the room when the wait runs out.
bool OnlineSession::CreateRoom(const std::string& room, std::string& why) {
  Press(world(0), "SelectionPanel/CreateRoomButton");
  Type(world(0), "CreateRoomPanel/RoomNameInputField", room);
  Type(world(0), "CreateRoomPanel/MaxPlayersInputField", "4");
  Press(world(0), "CreateRoomPanel/CreateRoomButton");
  if (StepUntil([&] { return client(0).inRoom(); }, lobbyStepFrames_)) return true;
  why = "phone 1 did not create the room";
  return false;
}

bool OnlineSession::JoinListedRoom(int i, const std::string& room, std::string& why) {
  auto* lobby = world(i).Find("Lobby")->GetComponent<online::LobbyMainPanel>();
  // Looks the row up afresh each time, since the list changes as frames run. A row counts only
  // when its entry has started and holds its join button.
  auto entryReady = [&]() -> online::RoomListEntry* {
    auto it = lobby->roomListEntries.find(room);
    GameObject* row = it == lobby->roomListEntries.end() ? nullptr : it->second.get();
    auto* entry = row ? row->GetComponent<online::RoomListEntry>() : nullptr;
    return entry && entry->started() && entry->JoinRoomButton ? entry : nullptr;
  };
  if (!StepUntil([&] { return entryReady() != nullptr; }, lobbyStepFrames_)) {
    why = "phone " + std::to_string(i + 1) + " never listed the room";
    return false;
  }
  // No frame runs between the wait and this second lookup, so the entry found there is still
  // present.
  entryReady()->JoinRoomButton->Click();
  if (StepUntil([&] { return client(i).inRoom(); }, lobbyStepFrames_)) return true;
  why = "phone " + std::to_string(i + 1) + " did not join the room";
  return false;
}

// Waits until each phone lists all n players and has a started row of its own. ReadyAndStart
// depends on this: it clicks the button in that row without testing for null.
bool OnlineSession::AgreeOnPlayers(std::string& why) {
  const int n = count();
  if (StepUntil([&] {
        for (int i = 0; i < n; ++i) {
          auto* own = OwnEntry(world(i));
          if (client(i).PlayerList().size() != static_cast<std::size_t>(n) || !own || !own->started()) return false;
        }
        return true;
      }, lobbyStepFrames_))
    return true;
  why = "the phones do not agree on the room's players:";
  for (int i = 0; i < n; ++i) {
    const std::string cause = client(i).session().disconnectCause();
    why += " phone " + std::to_string(i + 1) + " " + std::string(client(i).stateName()) + " with " +
           std::to_string(client(i).PlayerList().size()) + " players" + (cause.empty() ? "" : " (" + cause + ")") +
           (i + 1 < n ? ";" : "");
  }
  return false;
}

bool OnlineSession::ReadyAndStart(std::string& why) {
  const int n = count();
  for (int i = 0; i < n; ++i) OwnEntry(world(i))->PlayerReadyButton->Click();
  // Phone 1 made the room, so the start control is looked for on its screen only. The object may
  // exist while hidden, hence the test of its active flag.
  auto startShown = [&] {
    GameObject* start = LobbyObject(world(0), "InsideRoomPanel/StartGameButton");
    return start && start->activeSelf();
  };
  if (!StepUntil(startShown, lobbyStepFrames_)) {
    why = "the master never saw the start control";
    return false;
  }
  Press(world(0), "InsideRoomPanel/StartGameButton");
  // A lone phone is sent to build position 2, the race against the computer; two or more go to
  // position 1, the networked race.
  const int target = n == 1 ? 2 : 1;
  if (StepUntil([&] {
        for (int i = 0; i < n; ++i)
          if (world(i).sceneBuildIndex() != target) return false;
        return true;
      }, lobbyStepFrames_))
    return true;
  why = "not every phone loaded the race";
  return false;
}

bool OnlineSession::HasResult(int i) const { return !TextOf(world(i), "Result").empty(); }

// Reports through onLine, which may be empty, and returns whether the race finished rather than
// ran out of frames.
bool OnlineSession::Race(const std::function<void(int, const std::string&)>& onLine) {
  // The limit is counted in frames of game time: 60 s at 0.02 s a frame is about 3000, however
  // long they take on the wall clock.
  const int maxFrames = static_cast<int>(options_.maxSeconds / options_.frameTime);
  // Abandoned phones are not waited for, as they get no more frames and could not reach a result.
  auto allDone = [&] {
    for (int i = 0; i < count(); ++i)
      if (!abandoned(i) && !HasResult(i)) return false;
    return true;
  };
  for (int k = 0; k < maxFrames && !allDone(); ++k) {
    Step();
    raceSeconds_ += options_.frameTime;
    for (int i = 0; i < count(); ++i) {
      Phone& p = *phones_[static_cast<std::size_t>(i)];
      if (p.abandoned) continue;
      World& w = *p.world;
      for (auto* start : w.FindObjectsOfType<online::sjtb>()) p.countedDown = p.countedDown || start->countingDown();
      const std::string countdown = TextOf(w, scene_names::kCountdownText);
      if (countdown != p.lastCountdown) {
        // A cleared text is remembered but not reported, so the same number shown again after a
        // blank counts as a new step.
        p.lastCountdown = countdown;
        if (!countdown.empty()) {
          p.countdown.push_back(countdown);
          if (onLine) onLine(i, "countdown " + countdown);
        }
      }
      const std::string standings = Joined(StandingLines(w));
      if (standings != p.lastStandings) {
        p.lastStandings = standings;
        if (onLine) onLine(i, "standings " + standings);
      }
      const std::string result = TextOf(w, "Result");
      if (result != p.lastResult) {
        p.lastResult = result;
        // The second line is read when the result changes; if it alone changes later, no line is
        // printed, but Report reads it afresh.
        const std::string second = TextOf(w, "Result Line");
        if (onLine && !result.empty()) onLine(i, "result " + result + (second.empty() ? "" : " / " + second));
      }
    }
  }
  return allDone();
}

// Drops the phone without running another frame, unlike Disconnect, which leaves the room and
// steps the session first.
void OnlineSession::Abandon(int i) {
  Phone& p = *phones_[static_cast<std::size_t>(i)];
  client(i).session().Abandon();
  p.abandoned = true;
}

void OnlineSession::Disconnect(int i) {
  // Leaving for good (not keeping the slot) takes the phone's bike off the others' phones.
  client(i).LeaveRoom(false);
  // These frames let the leave message go out, and the other phones handle it, before the
  // connection is closed.
  for (int k = 0; k < 5; ++k) Step();
  client(i).Disconnect();
  // A few more frames carry the goodbye out before the phone stops.
  for (int k = 0; k < 5; ++k) Step();
  // Set only after the last frames, because Step passes over abandoned phones and this one still
  // has to send.
  phones_[static_cast<std::size_t>(i)]->abandoned = true;
}

// Reads the phone's texts as they stand now; for an abandoned phone that is its last frame. Bikes
// are listed by the actor that owns their view, and those without a NetworkView are left out.
OnlinePhoneReport OnlineSession::Report(int i) const {
  const Phone& p = *phones_[static_cast<std::size_t>(i)];
  World& w = *p.world;
  OnlinePhoneReport r;
  r.nick = p.nick;
  net::NetworkClient& c = client(i);
  r.actor = c.localActor();
  r.master = c.isMasterClient();
  r.scene = w.sceneName();
  r.result = TextOf(w, "Result");
  r.secondLine = TextOf(w, "Result Line");
  r.standings = StandingLines(w);
  for (auto* bike : w.FindObjectsOfType<bike::ZelvoTorvane>())
    if (auto* view = bike->gameObject().GetComponent<net::NetworkView>()) r.bikeNames[view->ownerActor()] = bike->gameObject().name;
  r.countdown = p.countdown;
  r.countedDown = p.countedDown;
  return r;
}

// Returns 0 when the race finished, 1 when the lobby failed or time ran out, and 2 when the
// session could not be set up or a recording failed.
int RunOnline(const OnlineOptions& options, const game::PhoneOptions& phone, std::ostream& out) {
  const double wallStart = WallNow();
  game::PhoneOptions headless = phone;
  headless.presented = false;  // nobody watches the phones of the job
  OnlineSession session(options, headless);
  if (!session.error().empty()) {
    out << "moto online: " << session.error() << "\n";
    return 2;
  }
  std::string why;
  if (!session.GatherAndStart(why)) {
    out << "moto online: " << why << "\n";
    return 1;
  }
  auto label = [&](int i) {
    return session.nick(i) + " (actor " + std::to_string(session.client(i).localActor()) +
           (session.client(i).isMasterClient() ? ", master" : "") + ")";
  };
  auto print = [&](int i, const std::string& line) {
    // With --json the running lines are held back, so that a completed run prints just the one
    // object.
    if (options.json) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%6.2f s] ", session.raceSeconds());
    // Flushed line by line: a paced run is watched as it goes.
    out << stamp << label(i) << ": " << line << std::endl;
  };
  const bool finished = session.Race(print);
  // Recordings are closed before the report and also after an unfinished race, so a run that hit
  // the time limit still leaves its files.
  if (std::string why; !session.FinishRecordings(why)) {
    out << "moto online: " << why << "\n";
    return 2;
  }
  OnlineReport report;
  report.players = options.players;
  report.finished = finished;
  report.raceSeconds = session.raceSeconds();
  // Covers set-up and lobby as well as the race, while raceSeconds counts only game time stepped
  // by Race.
  report.wallSeconds = WallNow() - wallStart;
  for (int i = 0; i < session.count(); ++i) report.phones.push_back(session.Report(i));

  if (options.json) {
    nlohmann::json j;
    j["players"] = report.players;
    j["finished"] = report.finished;
    j["race_seconds"] = report.raceSeconds;
    j["wall_seconds"] = report.wallSeconds;
    j["phones"] = nlohmann::json::array();
    for (const auto& p : report.phones) {
      nlohmann::json names = nlohmann::json::object();
      // JSON object keys are strings, so actor number 2 is written as "2".
      for (const auto& [actor, name] : p.bikeNames) names[std::to_string(actor)] = name;
      j["phones"].push_back({{"nick", p.nick}, {"actor", p.actor}, {"master", p.master}, {"scene", p.scene},
                             {"result", p.result}, {"second_line", p.secondLine}, {"standings", p.standings},
                             {"bike_names", names}, {"countdown", p.countdown}, {"ran_countdown", p.countedDown}});
    }
    out << j.dump(1) << "\n";
  } else {
    for (const auto& p : report.phones) {
      out << p.nick << " (actor " << p.actor << (p.master ? ", master" : "") << "): " << (p.result.empty() ? "no result" : p.result)
          << (p.secondLine.empty() ? "" : " / " + p.secondLine) << "   order " << Joined(p.standings) << "\n";
    }
    char summary[128];
    std::snprintf(summary, sizeof summary, "%d phone(s), %.1f s of race in %.2f s of wall time\n", report.players,
                  report.raceSeconds, report.wallSeconds);
    out << summary;
  }
  return finished ? 0 : 1;
}

void AddOnlineCommand(CLI::App& app, CommonOptions& common) {
  // Held by the callback through a shared pointer: the option targets below refer to its fields,
  // and parsing happens after this function has returned.
  auto options = std::make_shared<OnlineOptions>();
  CLI::App* cmd = app.add_subcommand("online", "an online race of 1 to 4 phones in this process, through the lobby");
  cmd->add_option("--players", options->players, "phones in the room (1 rides against the computer)")
      ->check(CLI::Range(1, 4));
  cmd->add_option("--server", options->server, "HOST:PORT of a moto-server, or several of one cluster (A,B,C: the phones spread over them in turn; default: one inside this process)")
      ->check(kServerAddress);
  cmd->add_option("--seed", options->seed, "random seed of the first phone");
  cmd->add_flag("--json", options->json, "print one JSON object");
  cmd->add_flag("--realtime", options->realtime, "pace the frames by the wall clock");
  cmd->add_option("--record", options->record, "record each phone's race into this folder (phone1.replay, ...; see moto replay)")
      ->check(kFileName);
  // A bad network to watch a race under, on every phone's link both ways.
  auto percent = [](double& share) {
    // The option is given in percent and stored as a share: --loss 5 stores 0.05.
    return [&share](double p) { share = p / 100; };
  };
  cmd->add_option_function<double>("--loss", percent(options->faults.loss), "datagrams lost on each phone's link, %")
      ->check(CLI::Range(0.0, 100.0));
  cmd->add_option("--delay", options->faults.delayMs, "added one-way delay of each phone's link, ms")->check(CLI::Range(0, 5000));
  cmd->add_option("--jitter", options->faults.jitterMs, "the delay varies by up to this either way, ms")
      ->check(CLI::Range(0, 5000));
  cmd->add_option_function<double>("--reorder", percent(options->faults.reorder),
                                   "datagrams held back long enough to be overtaken, %")
      ->check(CLI::Range(0.0, 100.0));
  cmd->callback([options, &common] {
    try {
      common.exitCode = RunOnline(*options, common.Phone(), std::cout);
    } catch (const ContentError& e) {
      // Caught here rather than in main so that the message names the subcommand; the exit code is
      // 2 either way.
      std::cerr << "moto online: " << e.what() << "\n";
      common.exitCode = 2;
    }
  });
}

}  // namespace moto::apps
