#pragma once

// A scene button's way to show one of the lobby's panels: scene-bound calls carry no argument,
// so the panel's name is kept here (the selection panel's "Create Room" control uses it).

#include <string>

#include "online/lobby_main_panel.h"
#include "platform/engine/fields.h"

namespace moto::online {

class LobbyPanelButton : public Component {
 public:
  MOTO_COMPONENT(LobbyPanelButton)
  void Fields(FieldVisitor& v) override {
    v("lobby", lobby);
    v("panel", panel);
    v.Method("Show", [this] { Show(); });
  }
  Ref<LobbyMainPanel> lobby;  ///< the lobby whose panel the button shows
  std::string panel;  ///< object name of the panel to show
  void Show() {
    if (lobby) lobby->SetActivePanel(panel);
  }
};

}  // namespace moto::online
