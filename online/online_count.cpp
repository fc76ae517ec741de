/*
 * Rewrites the object's text every frame, showing 0 while there is no client and doing nothing
 * without a text.
 */
#include "online/online_count.h"

#include "platform/engine/ui.h"
#include "platform/net/network_client.h"

namespace moto::online {

void o::Update() {
  auto* text = gameObject().GetComponent<Text>();
  if (!text) return;
  auto* client = network();
  text->text = "    Online: " + std::to_string(client ? client->countOfPlayers() : 0);
}

}  // namespace moto::online
