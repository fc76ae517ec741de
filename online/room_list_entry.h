#pragma once

// One row of the room list: the room's name and player count; pressing it joins the room.

#include <cstdint>
#include <string>

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::online {

class RoomListEntry : public Component {
 public:
  MOTO_COMPONENT(RoomListEntry)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  Ref<Text> RoomNameText;     ///< the room's name
  Ref<Text> RoomPlayersText;  ///< "current / maximum"
  Ref<Button> JoinRoomButton;  ///< joins the room named by `roomName`
  std::string roomName;  ///< kept for the join

  void Initialize(const std::string& name, std::uint8_t currentPlayers, std::uint8_t maxPlayers);

 private:
  void Join();
};

}  // namespace moto::online
