#include "online/room_chat.h"

#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace moto::online {

void RPC::Fields(FieldVisitor& v) {
  v("n", n);
  v("i", i);
  v("t", t);
  v("t1", t1);
  v("scrollRect", scrollRect);
  v("a", a);
  v.Method("s", [this] { s(); });
  v.Method("ad", [this] { ad(); });
}

void RPC::Awake() {
  // The calls are registered as the object wakes rather than when it starts, so a call that
  // arrives in the scene's first frame (delivered before the starts) still finds its method.
  view_ = gameObject().GetComponent<net::NetworkView>();
  if (!view_) {
    log().Error(gameObject().path() + ": RPC: no NetworkView on this object; chat and start command are off");
    return;
  }
  view_->RegisterCall("s1", this, &RPC::s1);
  view_->RegisterCall("ad1", this, &RPC::ad1);
}

void RPC::Update() {
  auto* client = network();
  const std::size_t players = client ? client->PlayerList().size() : 0;
  if (t1) t1->text = players == 1 ? "Ai Play" : "Start Game";
  if (input().GetKeyDown("return")) s();
}

void RPC::s() {
  auto* client = network();
  const std::string line = kLinePrefix + (client ? client->nickName() : std::string()) + ": " + (i ? i->text : "");
  if (view_) view_->Call("s1", line);
  if (i) i->text.clear();
}

void RPC::ad() {
  if (view_) view_->Call("ad1");
}

void RPC::s1(const std::string& line) {
  // The relay names the real sender; a line is shown only as that player's own, on one line,
  // so no phone can put words in another player's mouth.
  auto* client = network();
  const std::int64_t sender = view_ ? view_->currentCall().sender : 0;
  const auto player = client ? client->FindPlayer(sender) : std::nullopt;
  const std::string expected = player ? kLinePrefix + player->nickName + ": " : std::string();
  const bool ownLine = player && line.starts_with(expected) &&
                       line.find_first_of("\r\n", std::string_view(kLinePrefix).size()) == std::string::npos;
  if (!ownLine) {
    log().Warning("dropped a chat line from actor " + std::to_string(sender) +
                  ": it is not a single line under the sender's own name");
    return;
  }
  if (t) t->text += line;
  Canvas::ForceUpdateCanvases(world());
  if (scrollRect) scrollRect->SetVerticalNormalizedPosition(0);
  Canvas::ForceUpdateCanvases(world());
}

void RPC::ad1() {
  auto* client = network();
  if (!client) return;
  // Only the master client is shown the start control, so only its command moves the room.
  const std::int64_t sender = view_ ? view_->currentCall().sender : 0;
  if (sender == 0 || sender != client->masterActor()) {
    log().Warning("dropped a start command from actor " + std::to_string(sender) + ": only the master client (actor " +
                  std::to_string(client->masterActor()) + ") starts the race");
    return;
  }
  if (a && a->bannerView) a->bannerView->Destroy();
  const std::size_t players = client->PlayerList().size();
  if (players >= 2 && players <= 4) prefs().SetInt("wjsl", int(players));
  if (players == 1) {
    prefs().SetInt("ai", 1);
    prefs().SetInt("wjsl", 1);
    client->LoadLevel(2);
    return;
  }
  client->SetLocalPlayerProperties({{"PlayerLoadedLevel", true}});
  client->LoadLevel(1);
}

}  // namespace moto::online
