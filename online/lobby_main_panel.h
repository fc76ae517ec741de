#pragma once

// The lobby screen of the online mode: login, the room list, room creation and joining, the
// player list of the joined room and the ready check that shows the master client the start
// control. Every service event arrives through the callback base on the main loop.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "online/lobby_top_panel.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "platform/net/service_callbacks.h"

namespace moto::online {

class LobbyMainPanel : public net::ServiceCallbacks {
 public:
  MOTO_COMPONENT(LobbyMainPanel)
  void Fields(FieldVisitor& v) override;
  void Awake() override;

  Ref<GameObject> LoginPanel;            ///< the player name field and Login; one of the panels SetActivePanel switches
  Ref<InputField> PlayerNameInput;       ///< the name used by the next login
  Ref<GameObject> SelectionPanel;        ///< create, join random or list rooms; shown once connected or a join failed
  Ref<GameObject> CreateRoomPanel;       ///< the new room's name and size fields; a LobbyPanelButton shows it
  Ref<InputField> RoomNameInputField;    ///< may be empty: a "Room NNNN" name is made up
  Ref<InputField> MaxPlayersInputField;  ///< as typed; clamped to 2..4 when the room is made
  Ref<GameObject> JoinRandomRoomPanel;   ///< shown while a random join is under way
  Ref<GameObject> RoomListPanel;         ///< shown beside the selection panel
  Ref<GameObject> RoomListContent;       ///< parent of the room list entries
  ObjectTemplate RoomListEntryPrefab;    ///< template of one row of the room list (RoomListEntry)
  Ref<GameObject> InsideRoomPanel;       ///< the joined room's panel, parent of the player entries
  Ref<Button> StartGameButton;           ///< its object is shown exactly when the ready check passes
  ObjectTemplate PlayerListEntryPrefab;  ///< template of one row of the joined room's players (PlayerListEntry)
  /// Region code of the next login ("eu", "in", "rue", "sa", "us"); the region list writes it.
  std::string r = "eu";
  Ref<LobbyTopPanel> l;  ///< whose `load` joins the lobby after connecting

  // Run-time state, not set by scenes.
  /// Latest information of every open, visible room the service listed, by room name.
  std::map<std::string, net::RoomInfo> cachedRoomList;
  /// The room list view's entry objects, by room name.
  std::map<std::string, Ref<GameObject>> roomListEntries;
  /// The joined room's player entries by actor number; no map while not in a room.
  std::optional<std::map<std::int64_t, Ref<GameObject>>> playerListEntries;

  // Button handlers.
  void OnLoginButtonClicked();
  void OnCreateRoomButtonClicked();
  void OnJoinRandomRoomButtonClicked();
  void OnRoomListButtonClicked();
  void OnBackButtonClicked();
  void OnLeaveGameButtonClicked();
  void OnStartGameButtonClicked();

  /// The region list's choice, one of the codes of `r`, for the next login.
  void ChooseRegion(std::string_view region) { r = std::string(region); }

  bool CheckPlayersReady();
  /// The local player's ready state changed (called by its entry on the master client).
  void LocalPlayerPropertiesUpdated();
  /// Shows the one panel whose object name equals `activePanel`.
  void SetActivePanel(const std::string& activePanel);
  void UpdateCachedRoomList(const std::vector<net::RoomInfo>& roomList);
  void UpdateRoomListView();
  void ClearRoomListView();

  // Service events.
  void OnConnectedToMaster() override;
  void OnRoomListUpdate(const std::vector<net::RoomInfo>& roomList) override;
  void OnLeftLobby() override;
  void OnCreateRoomFailed(net::ErrorCode code, std::string_view message) override;
  void OnJoinRoomFailed(net::ErrorCode code, std::string_view message) override;
  void OnJoinRandomFailed(net::ErrorCode code, std::string_view message) override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const net::Player& newPlayer) override;
  void OnPlayerLeftRoom(const net::Player& otherPlayer) override;
  void OnMasterClientSwitched(const net::Player& newMasterClient) override;
  void OnPlayerPropertiesUpdate(const net::Player& targetPlayer, const net::PropertyTable& changedProps) override;

 private:
  /// "Room " or "Player " and a number from 1000 to 9999.
  std::string NumberedName(const char* prefix);
  GameObject* CreatePlayerEntry(const net::Player& player, bool applyReady);
  void ShowStartIfReady();
};

/// The maximum-player field as the room creation reads it: an unsigned 8-bit number, 0 when it
/// does not parse, clamped to 2..4.
int ParseMaxPlayers(const std::string& typed);

}  // namespace moto::online
