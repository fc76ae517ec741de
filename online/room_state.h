#pragma once

// Brings the room screen back when the lobby scene starts while the client is still in a room
// (the players came back from a race), and the action that leaves the online mode.

#include <string>

#include "online/lobby_main_panel.h"
#include "platform/engine/fields.h"
#include "platform/net/service_callbacks.h"

namespace moto::online {

class m : public net::ServiceCallbacks {
 public:
  MOTO_COMPONENT(m)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  Ref<GameObject> l;   ///< hidden when returning into a room; shown by the leave action
  Ref<GameObject> se;  ///< hidden by the leave action
  Ref<GameObject> c;   ///< hidden by the leave action
  Ref<GameObject> j;   ///< hidden by the leave action
  Ref<GameObject> r;   ///< hidden by the leave action
  Ref<GameObject> i;   ///< shown when returning into a room; hidden by the leave action
  Ref<GameObject> g;   ///< carries no behaviour
  Ref<GameObject> a;   ///< shown when returning into a room
  Ref<GameObject> d;   ///< hidden when returning into a room
  Ref<GameObject> st;  ///< hidden when returning into a room
  std::string s1;      ///< the client's connection state name when this component started
  /// Told of the rejoined room; its room list is cleared by the leave action.
  Ref<online::LobbyMainPanel> LobbyMainPanel;

  /// Leaves the online mode: clears the room list, leaves the room and disconnects.
  void s();
};

}  // namespace moto::online
