#pragma once

// One row of the joined room's player list: name, colour, ready state and ready control. The
// local player's own row publishes the ready state; every row names its object after its
// player's place in the room ("1" to "4"), which is how the lobby's ready check finds the rows.

#include <cstdint>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::online {

class PlayerListEntry : public Component {
 public:
  MOTO_COMPONENT(PlayerListEntry)
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

  Ref<Text> PlayerNameText;     ///< the player's nick name
  Ref<Image> PlayerColorImage;  ///< tinted with the colour of the player's number
  /// Ready control; the first text below it is its label ("Ready!", "Ready?" or "OnGame").
  Ref<Button> PlayerReadyButton;
  Ref<Image> PlayerReadyImage;  ///< enabled exactly while the player is shown as ready
  int ownerId = 0;              ///< actor number of the player shown
  bool isPlayerReady = false;   ///< the local player's ready state (own row only)

  void Initialize(int playerId, const std::string& playerName);
  void SetPlayerReady(bool playerReady);
  /// The players' numbers changed: take the colour of this row's player.
  void OnPlayerNumberingChanged();

  /// Colour of a player number (its place in the room); black for any other number.
  static Color ColorOf(int playerNumber);

 private:
  void ToggleReady();
  Text* ReadyLabel() const;
  int numberingToken_ = 0;
};

}  // namespace moto::online
