/*
 * Fills one registry with the lobby's component types and then passes it on for the race's, so a
 * caller needs only this function for both. A new type goes into the list of its own group.
 */
#include "online/register.h"

#include "online/lobby_main_panel.h"
#include "online/lobby_panel_button.h"
#include "online/lobby_top_panel.h"
#include "online/online_count.h"
#include "online/player_list_entry.h"
#include "online/region_choice.h"
#include "online/register_race.h"
#include "online/room_chat.h"
#include "online/room_list_entry.h"
#include "online/room_state.h"
#include "platform/engine/registry.h"

namespace moto::online {

void RegisterOnlineComponents(ComponentRegistry& registry) {
  registry.Register<LobbyMainPanel>();
  registry.Register<LobbyTopPanel>();
  registry.Register<LobbyPanelButton>();
  registry.Register<PlayerListEntry>();
  registry.Register<RoomListEntry>();
  registry.Register<RPC>();
  registry.Register<m>();
  registry.Register<r>();
  registry.Register<o>();
  RegisterOnlineRaceComponents(registry);
}

}  // namespace moto::online
