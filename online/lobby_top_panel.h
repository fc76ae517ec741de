#pragma once

// The lobby's top strip: the connection status line, and the lobby join that follows a connection.

#include <string>

#include "platform/engine/fields.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

namespace moto::online {

class LobbyTopPanel : public Component {
 public:
  MOTO_COMPONENT(LobbyTopPanel)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  /// Prefix of the status line, written before the client's state name.
  std::string connectionStatusMessage = "    Connection Status: ";
  Ref<GameObject> g;  ///< shown when the player picks a room from the room list, until the join is answered
  Ref<Text> ConnectionStatusText;  ///< the status line: the prefix, the client's state name and why it was lost

  /// Joins the service's lobby one second after the connection, unless the client is in it
  /// already. The lobby panel runs it, so it ends with the lobby panel.
  Routine load();
  /// The player picked a room from the list: `g` shows while the join goes out, and goes once
  /// the client is no longer joining.
  void ShowRoomPicked() {
    if (g) g->SetActive(true);
  }
};

}  // namespace moto::online
