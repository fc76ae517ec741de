/*
 * Runs the multiplayer lobby's screens. Button handlers send requests to the network client, and
 * the service's events then switch panels and rebuild lists. Two stores lie behind the room list:
 * cachedRoomList holds what the service reported, and roomListEntries holds the rows drawn from
 * it. Inside a room, playerListEntries maps actor numbers to entries and exists only from joining
 * or the first player event until the room is left. Events that can change who is ready end in the
 * same check, which decides whether the start button shows.
 */
#include "online/lobby_main_panel.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "online/player_list_entry.h"
#include "online/room_list_entry.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/wire_text.h"

namespace moto::online {
namespace {

// Keys of the players' custom properties. This panel only reads the first; it writes the second,
// true when the start button is pressed and false on joining a room.
const char* const kReady = "IsPlayerReady";
const char* const kLoadedLevel = "PlayerLoadedLevel";

// Null means that no flag was found, which callers can tell from false: the ready check refuses
// both, while a player's entry is left as it is on null.
const bool* BoolProperty(const net::PropertyTable& table, std::string_view key) {
  const net::Value* v = net::Find(table, key);
  return v ? net::Get<bool>(*v) : nullptr;
}

}  // namespace

// The result is within 2 to 4 for every input: " +3 " gives 3, "7" gives 4, and "", "abc", "-3"
// and "300" all count as 0 and so give 2.
int ParseMaxPlayers(const std::string& typed) {
  // An unsigned byte as typed: blanks around it and a sign are allowed, anything else (or a
  // value above 255) does not parse and counts as 0.
  auto isBlank = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  std::size_t begin = 0, end = typed.size();
  while (begin < end && isBlank(typed[begin])) ++begin;
  while (end > begin && isBlank(typed[end - 1])) --end;
  bool negative = false;
  if (begin < end && (typed[begin] == '+' || typed[begin] == '-')) negative = typed[begin++] == '-';
  int value = 0;
  bool digits = begin < end;
  // The cap at 1000 keeps a long row of digits from overflowing the int, yet stays above 255, so
  // such a number is still refused below.
  for (std::size_t k = begin; k < end && digits; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(typed[k]))) digits = false;
    else value = std::min(value * 10 + (typed[k] - '0'), 1000);
  }
  // A minus sign passes only in front of zero, since an unsigned byte has no other negative
  // spelling.
  if (!digits || value > 255 || (negative && value != 0)) value = 0;
  return std::clamp(value, 2, 4);
}

// The strings are the names by which fields and button handlers are reached from outside, so they
// must stay the same when a member is renamed. The room cache and the two entry maps are left out:
// they are built at run time.
void LobbyMainPanel::Fields(FieldVisitor& v) {
  v("LoginPanel", LoginPanel);
  v("PlayerNameInput", PlayerNameInput);
  v("SelectionPanel", SelectionPanel);
  v("CreateRoomPanel", CreateRoomPanel);
  v("RoomNameInputField", RoomNameInputField);
  v("MaxPlayersInputField", MaxPlayersInputField);
  v("JoinRandomRoomPanel", JoinRandomRoomPanel);
  v("RoomListPanel", RoomListPanel);
  v("RoomListContent", RoomListContent);
  v("RoomListEntryPrefab", RoomListEntryPrefab);
  v("InsideRoomPanel", InsideRoomPanel);
  v("StartGameButton", StartGameButton);
  v("PlayerListEntryPrefab", PlayerListEntryPrefab);
  v("r", r);
  v("l", l);
  v.Method("OnLoginButtonClicked", [this] { OnLoginButtonClicked(); });
  v.Method("OnCreateRoomButtonClicked", [this] { OnCreateRoomButtonClicked(); });
  v.Method("OnJoinRandomRoomButtonClicked", [this] { OnJoinRandomRoomButtonClicked(); });
  v.Method("OnRoomListButtonClicked", [this] { OnRoomListButtonClicked(); });
  v.Method("OnBackButtonClicked", [this] { OnBackButtonClicked(); });
  v.Method("OnLeaveGameButtonClicked", [this] { OnLeaveGameButtonClicked(); });
  v.Method("OnStartGameButtonClicked", [this] { OnStartGameButtonClicked(); });
}

// The number is drawn, not reserved, so the same name can come up twice. The prefix brings its own
// trailing space.
std::string LobbyMainPanel::NumberedName(const char* prefix) {
  return prefix + std::to_string(random().Range(1000, 10000));
}

void LobbyMainPanel::Awake() {
  // The scene's fields are in place when the component wakes, so the name field can be filled.
  if (PlayerNameInput) PlayerNameInput->text = NumberedName("Player ");
}

// Panels are told apart by object name, so the six need different names; a name that matches none
// hides them all. The room list panel is among them, so a caller that wants it beside another
// panel must switch it on after this call.
void LobbyMainPanel::SetActivePanel(const std::string& activePanel) {
  for (const Ref<GameObject>* panel : {&LoginPanel, &SelectionPanel, &CreateRoomPanel, &JoinRandomRoomPanel,
                                       &RoomListPanel, &InsideRoomPanel})
    if (GameObject* p = panel->get()) p->SetActive(activePanel == p->name);
}

// ---- buttons --------------------------------------------------------------------------------

void LobbyMainPanel::OnLoginButtonClicked() {
  // Others see the name in their lists, their chat and their race screens: what they could not
  // see of it (a change of text direction, a space of no width, a control) is left out, and a
  // name of nothing else is as empty as one never typed.
  const std::string playerName = net::CleanName(PlayerNameInput ? PlayerNameInput->text : std::string());
  if (playerName.empty()) {
    log().Error("Player Name is invalid.");
  } else if (auto* client = network()) {
    client->SetNickName(playerName);
    // The application identifier and the name server host are the deployment's: the phone put
    // them into the client's settings when it was assembled, and they stay as they are.
    client->settings.fixedRegion = r;
    // ConnectUsingSettings takes no arguments, so the settings have to be filled in before it is
    // called.
    client->settings.useNameServer = true;
    client->settings.appVersion = "";
    client->ConnectUsingSettings();
  }
  // Runs after a refused name too and does not wait for the connection: it draws whatever rooms
  // are cached at this moment.
  UpdateRoomListView();
}

void LobbyMainPanel::OnCreateRoomButtonClicked() {
  // Every lobby lists the name, so it is cleaned the way a player's name is.
  std::string roomName = net::CleanName(RoomNameInputField ? RoomNameInputField->text : std::string());
  // Reached also when the typed name consisted only of characters that cleaning removes.
  if (roomName.empty()) roomName = NumberedName("Room ");
  net::RoomOptions options;
  options.maxPlayers = ParseMaxPlayers(MaxPlayersInputField ? MaxPlayersInputField->text : std::string());
  // Ten seconds. The room that OnJoinRandomFailed creates leaves this option at its default.
  options.playerTtlMs = 10000;
  if (auto* client = network()) client->CreateRoom(roomName, options);
  if (RoomListPanel) RoomListPanel->SetActive(false);
}

// When no room can be joined, OnJoinRandomFailed creates one, so the player needs no second press.
void LobbyMainPanel::OnJoinRandomRoomButtonClicked() {
  if (JoinRandomRoomPanel) SetActivePanel(JoinRandomRoomPanel->name);
  if (auto* client = network()) client->JoinRandomRoom();
  if (RoomListPanel) RoomListPanel->SetActive(false);
}

void LobbyMainPanel::OnRoomListButtonClicked() {
  // The panel below opens without waiting for the lobby; its rows follow through OnRoomListUpdate.
  if (auto* client = network(); client && !client->inLobby()) client->JoinLobby();
  if (RoomListPanel) SetActivePanel(RoomListPanel->name);
}

void LobbyMainPanel::OnBackButtonClicked() {
  if (auto* client = network(); client && client->inLobby()) client->LeaveLobby();
  if (SelectionPanel) SetActivePanel(SelectionPanel->name);
  // Has to come after SetActivePanel, which has just hidden this panel.
  if (RoomListPanel) RoomListPanel->SetActive(true);
  UpdateRoomListView();
}

// Removing the player entries and returning to the selection panel are left to OnLeftRoom.
void LobbyMainPanel::OnLeaveGameButtonClicked() {
  if (auto* client = network()) client->LeaveRoom(true);
  if (RoomListPanel) RoomListPanel->SetActive(true);
}

void LobbyMainPanel::OnStartGameButtonClicked() {
  // Only marks this player as racing; the race itself is loaded by the room's start command.
  if (auto* client = network()) client->SetLocalPlayerProperties({{kLoadedLevel, true}});
}

// ---- the ready check --------------------------------------------------------------------------

bool LobbyMainPanel::CheckPlayersReady() {
  // On every phone but the master client's the check fails here, so only the master gets to see
  // the start button.
  auto* client = network();
  if (!client || !client->isMasterClient()) return false;
  for (const net::Player& p : client->PlayerList()) {
    const bool* ready = BoolProperty(p.customProperties, kReady);
    if (!ready || !*ready) return false;
  }
  // The entries name themselves "1" to "n" after their players' places; one labelled "OnGame"
  // belongs to a player who is still in a race.
  const std::size_t n = playerListEntries ? playerListEntries->size() : 0;
  // With no entries, or more than four, the labels are not consulted and the ready flags alone
  // decide.
  if (n >= 1 && n <= 4)
    for (std::size_t k = 1; k <= n; ++k) {
      GameObject* object = world().Find(std::to_string(k));
      auto* entry = object ? object->GetComponent<PlayerListEntry>() : nullptr;
      // An entry that is not found or has no button does not hold up the start; only an "OnGame"
      // label does.
      if (!entry || !entry->PlayerReadyButton) continue;
      const Text* label = entry->PlayerReadyButton->gameObject().GetComponentInChildren<Text>();
      if (label && label->text == "OnGame") return false;
    }
  return true;
}

// Works the answer out anew each time and also hides the button again, for example when a player
// who is not ready enters.
void LobbyMainPanel::ShowStartIfReady() {
  const bool ready = CheckPlayersReady();
  if (StartGameButton) StartGameButton->gameObject().SetActive(ready);
}

void LobbyMainPanel::LocalPlayerPropertiesUpdated() { ShowStartIfReady(); }

// ---- the room list ------------------------------------------------------------------------------

void LobbyMainPanel::UpdateCachedRoomList(const std::vector<net::RoomInfo>& roomList) {
  // The list is merged into the cache, not taken as the whole truth: rooms it does not mention
  // stay cached, and closed, hidden or removed ones are dropped.
  for (const net::RoomInfo& info : roomList) {
    if (!info.isOpen || !info.isVisible || info.removedFromList) {
      cachedRoomList.erase(info.name);
      continue;
    }
    cachedRoomList[info.name] = info;
  }
}

// Adds or replaces a row for each cached room but never removes the row of a room that has left
// the cache; for that, ClearRoomListView must run first.
void LobbyMainPanel::UpdateRoomListView() {
  for (const auto& [name, info] : cachedRoomList) {
    // The view may still hold an entry for this room (the view is refreshed after login,
    // connecting and going back without being cleared): replace it, so each room shows once.
    if (auto old = roomListEntries.find(name); old != roomListEntries.end()) {
      if (GameObject* o = old->second.get()) world().Destroy(o);
      roomListEntries.erase(old);
    }
    GameObject* entry = nullptr;
    try {
      entry = &world().Instantiate(RoomListEntryPrefab.name, {}, {},
                                   RoomListContent ? &RoomListContent->transform() : nullptr);
    } catch (const std::exception& e) {
      log().Error(gameObject().path() + ": LobbyMainPanel field \"RoomListEntryPrefab\": " + e.what());
      // Every row comes from the same prefab, so the remaining rooms would fail alike; stopping
      // here logs the error once.
      return;
    }
    entry->transform().localScale = {1, 1, 1};
    if (auto* row = entry->GetComponent<RoomListEntry>())
      row->Initialize(name, std::uint8_t(info.playerCount), std::uint8_t(info.maxPlayers));
    roomListEntries[name] = Ref<GameObject>(entry);
  }
}

// Removes the rows only. The cache stays, so UpdateRoomListView can draw them again.
void LobbyMainPanel::ClearRoomListView() {
  for (auto& [name, entry] : roomListEntries)
    if (GameObject* o = entry.get()) world().Destroy(o);
  roomListEntries.clear();
}

// ---- service events -------------------------------------------------------------------------------

void LobbyMainPanel::OnConnectedToMaster() {
  if (SelectionPanel) SetActivePanel(SelectionPanel->name);
  if (RoomListPanel) RoomListPanel->SetActive(true);
  UpdateRoomListView();
  // Nothing in this panel reads this stored value back.
  prefs().SetInt("fjlb", 1);
  if (l) StartCoroutine(l->load());
}

// Clearing comes first because drawing visits cached rooms only. With A and B shown, an update
// that removes A and adds C leaves B and C; without the clearing, A's row would remain.
void LobbyMainPanel::OnRoomListUpdate(const std::vector<net::RoomInfo>& roomList) {
  ClearRoomListView();
  UpdateCachedRoomList(roomList);
  UpdateRoomListView();
}

void LobbyMainPanel::OnLeftLobby() {
  // If the cache were kept, the next refresh after login or going back would draw the rooms of the
  // lobby just left.
  cachedRoomList.clear();
  ClearRoomListView();
}

void LobbyMainPanel::OnCreateRoomFailed(net::ErrorCode, std::string_view) {
  if (SelectionPanel) SetActivePanel(SelectionPanel->name);
}

void LobbyMainPanel::OnJoinRoomFailed(net::ErrorCode, std::string_view) {
  if (SelectionPanel) SetActivePanel(SelectionPanel->name);
}

// Falls back to a new room for four under a drawn name; if that fails too, OnCreateRoomFailed
// returns to the selection panel.
void LobbyMainPanel::OnJoinRandomFailed(net::ErrorCode, std::string_view) {
  net::RoomOptions options;
  options.maxPlayers = 4;
  if (auto* client = network()) client->CreateRoom(NumberedName("Room "), options);
}

// Returns null when the prefab cannot be instantiated. Callers store the result even so, which is
// why users of playerListEntries test each reference. applyReady is true for players found on
// joining and false for one who enters later, whose flag arrives through OnPlayerPropertiesUpdate.
GameObject* LobbyMainPanel::CreatePlayerEntry(const net::Player& player, bool applyReady) {
  GameObject* object = nullptr;
  try {
    object = &world().Instantiate(PlayerListEntryPrefab.name, {}, {},
                                  InsideRoomPanel ? &InsideRoomPanel->transform() : nullptr);
  } catch (const std::exception& e) {
    log().Error(gameObject().path() + ": LobbyMainPanel field \"PlayerListEntryPrefab\": " + e.what());
    return nullptr;
  }
  object->transform().localScale = {1, 1, 1};
  auto* entry = object->GetComponent<PlayerListEntry>();
  if (!entry) return object;
  entry->Initialize(int(player.actorNumber), player.nickName);
  if (applyReady)
    if (const bool* ready = BoolProperty(player.customProperties, kReady)) entry->SetPlayerReady(*ready);
  // Comes after the ready state so that "OnGame" is the text that remains; CheckPlayersReady looks
  // for exactly this label.
  if (const bool* racing = BoolProperty(player.customProperties, kLoadedLevel); racing && *racing &&
                                                                                 entry->PlayerReadyButton) {
    entry->PlayerReadyButton->gameObject().SetActive(true);
    if (auto* label = entry->PlayerReadyButton->gameObject().GetComponentInChildren<Text>()) label->text = "OnGame";
  }
  return object;
}

void LobbyMainPanel::OnJoinedRoom() {
  auto* client = network();
  if (InsideRoomPanel) SetActivePanel(InsideRoomPanel->name);
  if (!playerListEntries) playerListEntries.emplace();
  if (client)
    for (const net::Player& p : client->PlayerList()) {
      GameObject* entry = CreatePlayerEntry(p, true);
      (*playerListEntries)[p.actorNumber] = Ref<GameObject>(entry);
      if (RoomListPanel) RoomListPanel->SetActive(false);
    }
  ShowStartIfReady();
  // Takes back the mark that OnStartGameButtonClicked sets, so that entries made from it later do
  // not show this player as racing.
  if (client) client->SetLocalPlayerProperties({{kLoadedLevel, false}});
}

void LobbyMainPanel::OnLeftRoom() {
  if (SelectionPanel) SetActivePanel(SelectionPanel->name);
  if (playerListEntries)
    for (auto& [actor, entry] : *playerListEntries)
      if (GameObject* o = entry.get()) world().Destroy(o);
  // Without the map, CheckPlayersReady counts no entries; the next join starts an empty one.
  playerListEntries.reset();
}

void LobbyMainPanel::OnPlayerEnteredRoom(const net::Player& newPlayer) {
  GameObject* entry = CreatePlayerEntry(newPlayer, false);
  if (!playerListEntries) playerListEntries.emplace();
  (*playerListEntries)[newPlayer.actorNumber] = Ref<GameObject>(entry);
  ShowStartIfReady();
}

void LobbyMainPanel::OnPlayerLeftRoom(const net::Player& otherPlayer) {
  if (playerListEntries) {
    if (auto it = playerListEntries->find(otherPlayer.actorNumber); it != playerListEntries->end()) {
      if (GameObject* o = it->second.get()) world().Destroy(o);
      // Erased before the check below, which takes the number of entries from the map's size.
      playerListEntries->erase(it);
    }
  }
  ShowStartIfReady();
}

// The new master may find everyone ready already, with no further property change to come, so the
// check has to run on the switch itself.
void LobbyMainPanel::OnMasterClientSwitched(const net::Player& newMasterClient) {
  auto* client = network();
  if (client && client->localActor() == newMasterClient.actorNumber) ShowStartIfReady();
}

void LobbyMainPanel::OnPlayerPropertiesUpdate(const net::Player& targetPlayer, const net::PropertyTable& changedProps) {
  if (!playerListEntries) playerListEntries.emplace();
  // A change without the ready key leaves the entry alone, as does an actor without an entry. The
  // check below runs regardless, since it reads the players' own property tables rather than
  // changedProps.
  if (auto it = playerListEntries->find(targetPlayer.actorNumber); it != playerListEntries->end())
    if (const bool* ready = BoolProperty(changedProps, kReady))
      if (auto* entry = it->second ? it->second->GetComponent<PlayerListEntry>() : nullptr) entry->SetPlayerReady(*ready);
  ShowStartIfReady();
}

}  // namespace moto::online
