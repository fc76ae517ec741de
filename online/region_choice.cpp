/*
 * Each frame, saves the drop-down's position and passes the matching region code to the lobby
 * panel.
 */
#include "online/region_choice.h"

#include "platform/engine/game_object.h"
#include "platform/engine/preferences.h"

namespace moto::online {

void r::Fields(FieldVisitor& v) {
  v("LobbyMainPanel", LobbyMainPanel);
  v("dpn", dpn);
  v.Method("s", [this] { s(); });
  v.Method("s1", [this] { s1(); });
}

void r::Start() {
  dpn.reset(gameObject().GetComponent<Dropdown>());
  // Restored before the first Update, which would otherwise overwrite the saved position.
  if (dpn) dpn->SetValue(prefs().GetInt("r"));
}

void r::Update() {
  if (!dpn) return;
  const int position = dpn->value;
  prefs().SetInt("r", position);
  // Position 2 gives "rue"; -1 or 5 passes nothing on.
  if (LobbyMainPanel && position >= 0 && position < int(kRegions.size()))
    LobbyMainPanel->ChooseRegion(kRegions[std::size_t(position)]);
}

void r::s() { gameObject().SetActive(true); }

void r::s1() { gameObject().SetActive(false); }

}  // namespace moto::online
