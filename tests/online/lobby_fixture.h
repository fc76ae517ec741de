#pragma once

// Phones in one process on one embedded relay, each a World loading a menu scene that holds the
// lobby template, driven through the lobby's controls as a player would: type into fields, press
// buttons, press Return. Frames are pumped with a short real sleep, bounded by a frame count.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/phone.h"
#include "game/registry.h"
#include "online/lobby_main_panel.h"
#include "online/online_settings.h"
#include "online/player_list_entry.h"
#include "online/room_chat.h"
#include "online/room_list_entry.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/net/local_relay.h"
#include "platform/net/network_client.h"
#include "support/test_content.h"

namespace moto::online::test {

inline std::filesystem::path RealContent() { return MOTO_CONTENT_DIR; }

/// The deployment's application identifier, which the relay must serve.
inline std::string DeployedAppId() {
  OnlineSettings s;
  LoadOnlineSettings(RealContent() / "settings" / "online.json", s);
  return s.applicationId;
}

inline net::ServerSettings RelaySettings() {
  net::ServerSettings s;
  s.port = 0;
  s.appIds = {DeployedAppId()};
  s.peerTimeoutMinMs = 2000;
  s.peerTimeoutMaxMs = 4000;
  s.onlineCountIntervalMs = 50;
  s.logToStderr = false;
  return s;
}

/// A content folder with the real lobby templates and settings, a menu scene that places the
/// lobby beside a banner, and two marker scenes at build positions 1 and 2.
class LobbyContent : public moto::test::TestContent {
 public:
  LobbyContent() {
    std::filesystem::create_directories(dir() / "settings");
    for (const char* t : {"Lobby", "PlayerListEntry", "RoomListEntry"})
      std::filesystem::copy_file(RealContent() / "templates" / (std::string(t) + ".json"),
                                 dir() / "templates" / (std::string(t) + ".json"));
    for (const char* s : {"online.json", "ads.json"})
      std::filesystem::copy_file(RealContent() / "settings" / s, dir() / "settings" / s);
    Write("build.json", R"({"scenes": ["DemoScene 3", "OnlineRace", "OnlineAiRace"]})");
    Scene("DemoScene 3", R"({"objects": [
      {"name": "Ads", "components": [{"type": "ad"}]},
      {"name": "Menu"},
      {"name": "Start"},
      {"template": "Lobby", "components": [{"type": "RPC", "a": "Ads"}, {"type": "m", "d": "Menu", "st": "Start"}]}
    ]})");
    Scene("OnlineRace", R"({"objects": [{"name": "online race"}]})");
    Scene("OnlineAiRace", R"({"objects": [{"name": "race against the computer"}]})");
  }
};

/// A player's key presses, one frame at a time.
class Keys : public InputSource {
 public:
  void Press(std::string key) { next_.push_back(std::move(key)); }
  void Sample(World&, InputState& state) override {
    state.keysHeld = std::move(next_);
    next_.clear();
  }

 private:
  std::vector<std::string> next_;
};

struct Phone {
  std::unique_ptr<World> world;
  Keys keys;

  net::NetworkClient& client() const { return net::NetworkClient::Of(*world); }
  GameObject* Root() const { return world->Find("Lobby"); }
  GameObject* Obj(std::string_view path) const {
    GameObject* root = Root();
    Transform* t = root ? root->transform().Find(path) : nullptr;
    return t ? &t->gameObject() : nullptr;
  }
  bool Shown(std::string_view path) const {
    GameObject* o = Obj(path);
    return o && o->activeSelf();
  }
  LobbyMainPanel& lobby() const { return *Root()->GetComponent<LobbyMainPanel>(); }
  RPC& rpc() const { return *Root()->GetComponent<RPC>(); }
  void Press(std::string_view buttonPath) const {
    GameObject* o = Obj(buttonPath);
    ASSERT_NE(o, nullptr) << buttonPath;
    o->GetComponent<Button>()->Click();
  }
  void Type(std::string_view fieldPath, std::string text) const {
    GameObject* o = Obj(fieldPath);
    ASSERT_NE(o, nullptr) << fieldPath;
    o->GetComponent<InputField>()->SetText(std::move(text));
  }
  std::string TextOf(std::string_view path) const {
    GameObject* o = Obj(path);
    return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text : "<none>";
  }
  std::string ChatLog() const { return TextOf("InsideRoomPanel/Chat/ChatView/Content/Log"); }

  /// Room list rows as "name current / max", in view order.
  std::vector<std::string> RoomRows() const {
    std::vector<std::string> rows;
    GameObject* content = Obj("RoomListPanel/RoomListView/RoomListContent");
    if (!content) return rows;
    for (Transform* t : content->transform().children()) {
      if (t->gameObject().destroyed()) continue;
      if (auto* e = t->gameObject().GetComponent<RoomListEntry>())
        rows.push_back(e->RoomNameText->text + " " + e->RoomPlayersText->text);
    }
    return rows;
  }
  std::vector<PlayerListEntry*> PlayerEntries() const {
    std::vector<PlayerListEntry*> out;
    GameObject* panel = Obj("InsideRoomPanel");
    if (!panel) return out;
    for (Transform* t : panel->transform().children())
      if (auto* e = t->gameObject().GetComponent<PlayerListEntry>(); e && !t->gameObject().destroyed()) out.push_back(e);
    return out;
  }
  /// Player rows as "object-name nick label" ("-" for a hidden ready control).
  std::vector<std::string> PlayerRows() const {
    std::vector<std::string> rows;
    for (PlayerListEntry* e : PlayerEntries()) {
      GameObject& button = e->PlayerReadyButton->gameObject();
      const std::string label = button.activeSelf() ? button.GetComponentInChildren<Text>()->text : "-";
      rows.push_back(e->gameObject().name + " " + e->PlayerNameText->text + " " + label);
    }
    return rows;
  }
  PlayerListEntry* OwnEntry() const {
    for (PlayerListEntry* e : PlayerEntries())
      if (e->ownerId == client().localActor()) return e;
    return nullptr;
  }
  bool StartShown() const { return Shown("InsideRoomPanel/StartGameButton"); }
};

class LobbyTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.05f;  // game seconds per frame

  void SetUp() override {
    game::RegisterGameComponents(registry_);
    ASSERT_TRUE(relay_.running()) << relay_.error();
  }

  Phone& AddPhone(const std::filesystem::path& prefsFile = {}) {
    auto phone = std::make_unique<Phone>();
    game::PhoneOptions options;
    options.contentDir = content_.dir();
    options.prefsFile = prefsFile;
    options.seed = phones_.size() + 1;
    options.name = "phone " + std::to_string(phones_.size() + 1) + ": ";
    options.relay = &relay_;
    phone->world = game::MakePhone(registry_, options);
    phone->world->SetInputSource(&phone->keys);
    phone->world->LoadSceneNow("DemoScene 3");
    phones_.push_back(std::move(phone));
    Frames(1);
    return *phones_.back();
  }

  /// Runs every phone's frames until `done` holds; false when it never did within the bound.
  bool PumpUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int k = 0; k < maxFrames; ++k) {
      if (done()) return true;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  void Frames(int n) {
    for (int k = 0; k < n; ++k)
      for (auto& p : phones_) p->world->Frame(kDt);
  }
  /// Frames enough for every message now in flight to arrive and be answered.
  void Settle(int frames = 40) {
    for (int k = 0; k < frames; ++k) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  /// Logs in with the name in the field and waits for the lobby's room list.
  void Login(Phone& p, const std::string& name) {
    p.Type("LoginPanel/PlayerNameInput", name);
    p.Press("LoginPanel/LoginButton");
    ASSERT_TRUE(PumpUntil([&] { return p.client().inLobby(); })) << p.client().stateName();
  }
  void CreateRoom(Phone& p, const std::string& name, const std::string& maxPlayers = "4") {
    p.Press("SelectionPanel/CreateRoomButton");
    p.Type("CreateRoomPanel/RoomNameInputField", name);
    p.Type("CreateRoomPanel/MaxPlayersInputField", maxPlayers);
    p.Press("CreateRoomPanel/CreateRoomButton");
    ASSERT_TRUE(PumpUntil([&] { return p.client().inRoom(); })) << p.client().stateName();
  }
  /// Presses the room's row in the room list.
  void JoinByEntry(Phone& p, const std::string& roomName) {
    ASSERT_TRUE(PumpUntil([&] { return p.lobby().roomListEntries.count(roomName) > 0; })) << roomName;
    GameObject* row = p.lobby().roomListEntries[roomName].get();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return row->GetComponent<RoomListEntry>()->started(); }));
    row->GetComponent<RoomListEntry>()->JoinRoomButton->Click();
    ASSERT_TRUE(PumpUntil([&] { return p.client().inRoom(); })) << p.client().stateName();
  }
  /// Waits until every phone listed sees `count` players and has a row for each.
  void WaitForRoomOf(const std::vector<Phone*>& ps, std::size_t count) {
    ASSERT_TRUE(PumpUntil([&] {
      for (Phone* p : ps)
        if (p->client().PlayerList().size() != count || p->PlayerEntries().size() != count) return false;
      return true;
    }));
    Settle(5);
  }
  /// Ann makes "Alpha"; Bob, Cid and Dee log in and pick it from their room lists, in order.
  std::vector<Phone*> Gather(int count) {
    std::vector<Phone*> ps;
    const char* names[] = {"Ann", "Bob", "Cid", "Dee"};
    for (int k = 0; k < count; ++k) {
      Phone& p = AddPhone();
      Login(p, names[k]);
      if (k == 0) CreateRoom(p, "Alpha");
      else JoinByEntry(p, "Alpha");
      ps.push_back(&p);
      WaitForRoomOf(ps, ps.size());
    }
    return ps;
  }
  void ToggleReady(Phone& p) {
    PlayerListEntry* own = p.OwnEntry();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return own->started(); }));
    own->PlayerReadyButton->Click();
  }

  ComponentRegistry registry_;
  net::LocalRelay relay_{RelaySettings()};
  LobbyContent content_;
  std::vector<std::unique_ptr<Phone>> phones_;
};

}  // namespace moto::online::test
