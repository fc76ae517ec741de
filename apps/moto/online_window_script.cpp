/*
 * Plays one phone's online game through the lobby's own controls, from login through room, ready
 * and start to the race result. BeforeFrame advances at most one step a frame, passing the lobby
 * steps to Lobby and the room steps to Room. These look at the client's state and the objects on
 * screen, then click or type through hand_. The waits are counted in frames from stepFrame_, so a
 * step change or a restarted wait must set it. Once done_ is set nothing more is pressed, and
 * AtEnd turns a run cut short before its result into a failure.
 */
#include "apps/moto/online_window_script.h"

#include "apps/moto/lobby_widgets.h"

#include "bike/zelvo_torvane.h"
#include "online/lobby_main_panel.h"
#include "online/player_list_entry.h"
#include "online/room_list_entry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "presentation/police_lights.h"

namespace moto::apps {
namespace {

constexpr int kSecond = 60;  // frames; the scripted window runs at 1/60 s a frame

// False for a missing object and for one whose parent is switched off, so a button on a hidden
// panel does not count as shown.
bool Shown(World& world, std::string_view path) {
  GameObject* o = LobbyObject(world, path);
  return o && o->activeInHierarchy();
}

// Turns a lobby path into the object's full path, which hand_ is given; empty when there is no
// such object.
std::string PathOf(World& world, std::string_view path) {
  GameObject* o = LobbyObject(world, path);
  return o ? o->path() : std::string();
}

/// The lamps of this phone's own bike in the race, if it has one yet.
presentation::ZelvoPoliceLights* OwnLamps(World& world) {
  // Both tests are needed: a bike can belong to this phone and still be ridden by the computer.
  for (auto* bike : world.FindObjectsOfType<bike::ZelvoTorvane>())
    if (bike->isMine() && !bike->computerRides()) return bike->gameObject().GetComponent<presentation::ZelvoPoliceLights>();
  return nullptr;
}

// Null until this phone's entry in the room has started; Room then simply tries again next frame.
online::PlayerListEntry* OwnEntry(World& world, const net::NetworkClient& client) {
  for (auto* e : world.FindObjectsOfType<online::PlayerListEntry>())
    if (e->started() && !e->gameObject().destroyed() && e->ownerId == client.localActor()) return e;
  return nullptr;
}

}  // namespace

void OnlineWindowScript::Fail(std::ostream& out, const std::string& why) {
  out << "moto play: " << why << std::endl;
  done_ = true;
  exitCode_ = 1;
}

void OnlineWindowScript::BeforeFrame(World& world, std::ostream& out) {
  ++frame_;
  if (done_) return;
  net::NetworkClient* client = net::NetworkClient::Find(world);
  if (!client) return Fail(out, "this phone has no network client");
  // Before the login press a disconnected client is not an error, hence the loggedIn_ test.
  if (loggedIn_ && client->state() == net::ClientState::Disconnected) {
    const std::string cause = client->session().disconnectCause();
    if (step_ == Step::Racing || step_ == Step::Finished)
      return Fail(out, "the online race ended: " + cause);
    return Fail(out, "could not play online: " + cause);
  }
  const auto since = frame_ - stepFrame_;
  auto go = [&](Step s) {
    step_ = s;
    stepFrame_ = frame_;
  };
  switch (step_) {
    case Step::Menu:
      // The menu's lobby takes a few frames to lay out before its login can be pressed.
      if (frame_ < 5 || !Shown(world, "LoginPanel/LoginButton")) return;
      // The name goes in before the login press; an empty nick leaves the field as it stands.
      if (!options_.nick.empty()) hand_.type(PathOf(world, "LoginPanel/PlayerNameInput"), options_.nick);
      hand_.click(PathOf(world, "LoginPanel/LoginButton"));
      loggedIn_ = true;
      go(Step::LoggingIn);
      return;
    case Step::LoggingIn:
      if (client->inLobby()) go(Step::InLobby);
      // The connection's own time-out (15 s of wall time at most) says "no answer" first.
      else if (since > 60 * kSecond) Fail(out, "no lobby after 60 s (" + std::string(client->stateName()) + ")");
      return;
    case Step::InLobby:
    case Step::Creating:
    case Step::Joining:
      return Lobby(world);
    case Step::InRoom:
    case Step::Starting:
      return Room(world);
    case Step::Racing: {
      const std::string result = TextOf(world, "Result");
      if (result.empty()) return;
      result_ = result;
      out << "result: " << result << std::endl;
      // Happens at most once, since the step leaves Racing right after. The lamps may be missing
      // and hand_ may have no key handler, so both are tested.
      if (auto* lamps = OwnLamps(world); options_.sirenOffAtResult && lamps && lamps->sirenOn && hand_.key) hand_.key("g");
      go(Step::Finished);
      return;
    }
    case Step::Finished:
      // With framesAfterResult at 120, the run ends 120 frames after the result, exit code
      // untouched.
      if (since >= options_.framesAfterResult) done_ = true;
      return;
  }
}

void OnlineWindowScript::Lobby(World& world) {
  net::NetworkClient& client = net::NetworkClient::Of(world);
  const int since = frame_ - stepFrame_;
  auto go = [&](Step s) {
    step_ = s;
    stepFrame_ = frame_;
  };
  // Comes before the step switch, so being in a room ends any lobby step, whether the room was
  // created or joined.
  if (client.inRoom()) return go(Step::InRoom);
  auto* lobby = world.FindObjectOfType<online::LobbyMainPanel>();
  if (!lobby) return;
  switch (step_) {
    case Step::InLobby: {
      // The room list arrives with the lobby; a moment lets it be drawn.
      if (since < kSecond / 2 || !client.inLobby()) return;
      if (!Shown(world, "RoomListPanel")) {
        if (Shown(world, "SelectionPanel/RoomListButton")) hand_.click(PathOf(world, "SelectionPanel/RoomListButton"));
        // Restarts the half-second wait, so the list gets 30 frames to fill after the press before
        // the room is looked up.
        stepFrame_ = frame_;
        return;
      }
      auto it = lobby->roomListEntries.find(options_.room);
      GameObject* row = it == lobby->roomListEntries.end() ? nullptr : it->second.get();
      auto* entry = row ? row->GetComponent<online::RoomListEntry>() : nullptr;
      // A listed room is joined; one that is missing, or whose button is not ready, leads to
      // creating it below.
      if (entry && entry->started() && entry->JoinRoomButton && entry->JoinRoomButton->gameObject().activeInHierarchy()) {
        hand_.click(entry->JoinRoomButton->gameObject().path());
        return go(Step::Joining);
      }
      if (!Shown(world, "SelectionPanel/CreateRoomButton")) return;
      hand_.click(PathOf(world, "SelectionPanel/CreateRoomButton"));
      return go(Step::Creating);
    }
    case Step::Creating:
      if (!Shown(world, "CreateRoomPanel/CreateRoomButton")) {
        // The create panel did not open within 120 frames, so start over from the list.
        if (since > 2 * kSecond) go(Step::InLobby);
        return;
      }
      hand_.type(PathOf(world, "CreateRoomPanel/RoomNameInputField"), options_.room);
      // A run for one player still asks for a room of two, while Room starts as soon as
      // options_.players are in.
      hand_.type(PathOf(world, "CreateRoomPanel/MaxPlayersInputField"), std::to_string(std::max(options_.players, 2)));
      hand_.click(PathOf(world, "CreateRoomPanel/CreateRoomButton"));
      return go(Step::Joining);
    case Step::Joining:
      // A failed creation (another window made the room first) or join lands back in the lobby:
      // look at the list again.
      if (since > kSecond && client.inLobby()) go(Step::InLobby);
      return;
    default:
      return;
  }
}

void OnlineWindowScript::Room(World& world) {
  net::NetworkClient& client = net::NetworkClient::Of(world);
  const int since = frame_ - stepFrame_;
  // Scenes 1 and 2 count as the race. This is checked before the room state, so phones that did
  // not press start move on too.
  if (world.sceneBuildIndex() == 1 || world.sceneBuildIndex() == 2) {
    step_ = Step::Racing;
    stepFrame_ = frame_;
    return;
  }
  if (!client.inRoom()) {
    // Left the room (the lobby's own leave, or a failed hand-over): back to the list.
    if (client.inLobby()) {
      step_ = Step::InLobby;
      stepFrame_ = frame_;
    }
    return;
  }
  online::PlayerListEntry* own = OwnEntry(world, client);
  if (!own || !own->PlayerReadyButton) return;
  if (!own->isPlayerReady) {
    // One press, then time for the press to take before looking again.
    if (since % kSecond == 0) hand_.click(own->PlayerReadyButton->gameObject().path());
    return;
  }
  // Only the master presses start, and only with enough players in the room; the others wait for
  // the scene to change.
  if (!client.isMasterClient() || client.PlayerList().size() < static_cast<std::size_t>(options_.players)) return;
  if (!Shown(world, "InsideRoomPanel/StartGameButton")) return;
  // The first press is immediate; if the race scene has not come, it is repeated after more than
  // 180 frames.
  if (step_ != Step::Starting || since > 3 * kSecond) {
    hand_.click(PathOf(world, "InsideRoomPanel/StartGameButton"));
    step_ = Step::Starting;
    stepFrame_ = frame_;
  }
}

void OnlineWindowScript::AtEnd(World& world, std::ostream& out) {
  if (done_) return;
  net::NetworkClient* client = net::NetworkClient::Find(world);
  // Indexed by the value of Step, so the texts must stay in that enum's order.
  const char* steps[] = {"in the menu", "logging in", "in the lobby", "creating the room", "joining the room",
                         "in the room", "starting the race", "racing", "after the result"};
  if (step_ == Step::Finished) {
    done_ = true;  // the result was shown; the window closed a little early
    return;
  }
  Fail(out, "no result within the frames given (" + std::string(steps[static_cast<int>(step_)]) + ", connection " +
                std::string(client ? client->stateName() : "none") + ")");
}

}  // namespace moto::apps
