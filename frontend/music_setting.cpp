#include "frontend/music_setting.h"

#include "platform/engine/preferences.h"

namespace moto::frontend {

void sz::Fields(FieldVisitor& v) {
  v("t", t);
  v("a", a);
  v("yy1", yy1);
  v.Method("te", [this] { te(); });
}

void sz::Start() {
  a = prefs().GetInt("t");
  // Music that should play is left to the source's own setting in the scene.
  if (a == 1 && yy1) yy1->Stop();
}

void sz::Update() {
  if (!t) return;
  if (a == 1)
    t->text = "Music off";
  else if (a == 0)
    t->text = "Music on";
}

void sz::te() {
  // A stored value outside the cycle (a damaged file) starts it again rather than counting on.
  a = a == 0 ? 1 : 0;
  if (a == 1) {
    if (yy1) yy1->Stop();
    prefs().SetInt("t", 1);
  } else if (a == 0) {
    if (yy1) yy1->Play();
    prefs().SetInt("t", 0);
  }
}

}  // namespace moto::frontend
