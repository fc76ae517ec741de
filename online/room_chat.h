#pragma once

// The room screen's two messages, as named calls on the component's scene-owned network
// identity, relayed by the server to every phone of the room (the sender's too) in one order:
// the chat line "s1" and the start command "ad1" that takes every phone into the race.

#include <string>

#include "frontend/advertising.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "platform/net/networked_behaviour.h"

namespace moto::online {

class RPC : public net::NetworkedBehaviour {
 public:
  MOTO_COMPONENT(RPC)
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

  Ref<GameObject> n;  ///< carries no behaviour
  Ref<InputField> i;  ///< the chat line being typed
  Ref<Text> t;        ///< the chat log; lines are appended
  Ref<Text> t1;       ///< label of the start control: "Ai Play" alone, else "Start Game"
  Ref<ScrollRect> scrollRect;  ///< the view showing the chat log
  Ref<frontend::ad> a;         ///< whose banner goes when the race starts; may be empty

  /// Sends the typed line to every phone of the room.
  void s();
  /// Sends the start command to every phone of the room.
  void ad();
  /// The chat line as it arrives from the server.
  void s1(const std::string& a);
  /// The start command as it arrives from the server.
  void ad1();

  /// What starts every chat line, before the sender's nick name.
  static constexpr const char* kLinePrefix = "\n  ";

 private:
  net::NetworkView* view_ = nullptr;
};

}  // namespace moto::online
