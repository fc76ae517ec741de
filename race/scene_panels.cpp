/*
 * Re-shows a panel each frame until its flag is set, and places a widget once at start.
 */
#include "race/scene_panels.h"

#include "platform/engine/game_object.h"

namespace moto::race {

void p::Fields(FieldVisitor& v) {
  v("g", g);
  v("b", b);
  v.Method("s", [this] { s(); });
  v.Method("s1", [this] { s1(); });
}

void p::Update() {
  if (!b && g) g->SetActive(true);
}

void p::s() { b = false; }

void p::s1() {
  // Without the flag the next Update would show the panel again.
  b = true;
  if (g) g->SetActive(false);
}

void t::Start() { transform().SetPosition(kPosition); }

}  // namespace moto::race
