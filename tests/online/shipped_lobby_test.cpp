// The lobby as shipped: the menu scene places the lobby template with every reference in place.

#include <gtest/gtest.h>

#include "online/lobby_top_panel.h"
#include "online/region_choice.h"
#include "online/room_state.h"
#include "tests/online/lobby_fixture.h"

namespace moto::online::test {
namespace {

// Loads the real menu scene through the game's own component registry and follows the references
// the lobby needs: its panels and fields, the RPC and room objects, the region choice and the two
// row templates. The references are read from live objects, so the check covers the scene as
// placed. A null result from FindObjectOfType ends the test, because the lines after it read
// through that pointer. A reference that is merely unset is recorded as a failure and the checks
// go on.
TEST(ShippedLobby, TheMenuSceneHoldsTheLobbyWithEveryReferenceSet) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  game::PhoneOptions options;
  options.contentDir = RealContent();
  auto world = game::MakePhone(registry, options);
  world->LoadSceneNow("DemoScene 3");
  // One frame runs first, so the references and the active panel are read from a scene that has
  // been updated, not just loaded.
  world->Frame(0.02f);

  auto* lobby = world->FindObjectOfType<LobbyMainPanel>();
  ASSERT_NE(lobby, nullptr);
  for (bool set : {bool(lobby->LoginPanel), bool(lobby->PlayerNameInput), bool(lobby->SelectionPanel),
                   bool(lobby->CreateRoomPanel), bool(lobby->RoomNameInputField), bool(lobby->MaxPlayersInputField),
                   bool(lobby->JoinRandomRoomPanel), bool(lobby->RoomListPanel), bool(lobby->RoomListContent),
                   bool(lobby->RoomListEntryPrefab), bool(lobby->InsideRoomPanel), bool(lobby->StartGameButton),
                   bool(lobby->PlayerListEntryPrefab), bool(lobby->l)})
    EXPECT_TRUE(set);
  EXPECT_TRUE(lobby->LoginPanel->activeSelf()) << "the login panel is the one shown at the start";
  EXPECT_EQ(world->Find("New Prefab")->GetComponent<LobbyTopPanel>(), lobby->l.get());

  auto* rpc = world->FindObjectOfType<RPC>();
  ASSERT_NE(rpc, nullptr);
  EXPECT_TRUE(rpc->i && rpc->t && rpc->t1 && rpc->scrollRect);
  EXPECT_EQ(rpc->a.get(), world->Find("Ads")->GetComponent<frontend::ad>()) << "the menu's banner";
  EXPECT_EQ(rpc->t1.get(), lobby->StartGameButton->gameObject().GetComponentInChildren<Text>())
      << "t1 labels the start control";

  auto* room = world->FindObjectOfType<m>();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->l && room->se && room->c && room->j && room->r && room->i && room->a && room->d && room->st);
  // Identity counts here, not just presence: the room, and the region choice further down, must
  // point at the lobby instance found above.
  EXPECT_EQ(room->LobbyMainPanel.get(), lobby);

  auto* region = world->FindObjectOfType<r>();
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(region->dpn);
  // Compares the number of options with the region table; their order and text are not checked.
  EXPECT_EQ(region->dpn->options.size(), r::kRegions.size());
  EXPECT_EQ(region->LobbyMainPanel.get(), lobby);

  for (const char* entry : {"PlayerListEntry", "RoomListEntry"}) {
    // The component found on the new row decides which references it must have.
    GameObject& row = world->Instantiate(entry);
    if (auto* p = row.GetComponent<PlayerListEntry>())
      EXPECT_TRUE(p->PlayerNameText && p->PlayerColorImage && p->PlayerReadyButton && p->PlayerReadyImage);
    else if (auto* e = row.GetComponent<RoomListEntry>())
      EXPECT_TRUE(e->RoomNameText && e->RoomPlayersText && e->JoinRoomButton);
    else
      ADD_FAILURE() << entry << " carries no list entry";
  }
}

}  // namespace
}  // namespace moto::online::test
