#include "frontend/touch_steering.h"

#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "records/scene_names.h"

namespace moto::frontend {

void kz::Fields(FieldVisitor& v) {
  ScrollRect::Fields(v);
  v("mMaxRadius", mMaxRadius);
  v("moveDelta", moveDelta);
}

void kz::Start() {
  ScrollRect::Start();
  mMaxRadius = content ? content->sizeDelta.x / 2 : 0;
}

void kz::OnDrag(const PointerEventData& e) {
  ScrollRect::OnDrag(e);
  if (!content) return;
  Vector2 p = content->anchoredPosition;
  // A knob without width has no radius to divide by: it gives no deflection rather than NaN.
  if (mMaxRadius <= 0) {
    moveDelta = {};
    return;
  }
  if (p.magnitude() > mMaxRadius) {
    p = p.normalized() * mMaxRadius;
    SetContentAnchoredPosition(p);
  }
  moveDelta = {p.x / mMaxRadius, p.y / mMaxRadius};
}

void kz::OnEndDrag(const PointerEventData& e) {
  ScrollRect::OnEndDrag(e);
  moveDelta = {};
  SetContentAnchoredPosition({});
}

void kz1::Fields(FieldVisitor& v) {
  v("k", k);
  InputFields(v);
  v("gk", gk);
  v("ad", ad);
  v("set", set);
  v("set1", set1);
  v("set2", set2);
  v("ks", ks);
  v("h", h);
  v("sz", sz);
  v("lj", lj);
  v("lj1", lj1);
  v("l", l);
  v("g", g);
  v("fs", fs);
  v.Method("cx", [this] { cx(); });
  v.Method("ne", [this] { ne(); });
  v.Method("me", [this] { me(); });
  v.Method("tc", [this] { tc(); });
  v.Method("setk", [this] { setk(); });
  v.Method("setk1", [this] { setk1(); });
  v.Method("setk2", [this] { setk2(); });
  v.Method("setlj", [this] { setlj(); });
  v.Method("setlj1", [this] { setlj1(); });
  v.Method("hz", [this] { hz(); });
  v.Method("fbl", [this] { fbl(); });
}

void kz1::Start() { world().screen().SetFullScreen(false); }

void kz1::Update() { Ramps(); }

void kz1::Ramps() {
  const Vector2 m = k ? k->moveDelta : Vector2{};
  if (sl) {
    tw = 0;
    if (sc < kLockBrakeSeconds) {
      sc += time().deltaTime();
      s = true;
      ts = -1;
    } else {
      s = false;
      ts = 0;
    }
    ta = 0;
    td = 0;
    return;  // w, a and d keep what they had
  }
  if (m.y > 0) {
    w = true;
    if (tw < 1) tw += kRampStep;
  } else {
    w = false;
    tw = 0;
  }
  if (m.x > 0.5f) {
    d = true;
    if (td < 1) td += kRampStep;
  } else {
    d = false;
    td = 0;
  }
  if (m.x < -0.5f) {
    a = true;
    if (ta > -1) ta -= kRampStep;
  } else {
    a = false;
    ta = 0;
  }
  if (m.y < 0) {
    s = true;
    if (ts > -1) ts -= kRampStep;
  } else {
    s = false;
    ts = 0;
  }
}

bool kz1::NetworkReachable() { return world().application().internetReachable; }

void kz1::LoadLevel(int level) {
  if (const char* scene = scene_names::LevelScene(level)) world().LoadScene(scene);
}

void kz1::cx() {
  if (!NetworkReachable()) {
    if (GameObject* notice = gk ? gk->noNetworkNotice() : nullptr) notice->SetActive(true);
    return;
  }
  if (prefs().GetInt("ai") == 1) {
    // The level's own flag, read from "Plane" rather than through `gk`, decides: a level that
    // does not race the computer cannot be reloaded in the "ai" mode.
    GameObject* plane = world().Find(scene_names::kLevelObject);
    records::LevelRecord* level = plane ? plane->GetComponent<records::LevelRecord>() : nullptr;
    if (!level || !level->againstComputer()) return;
  }
  if (gk) LoadLevel(gk->levelNumber());
}

void kz1::ne() {
  if (!gk) return;
  // The level after the last one has no scene.
  if (const int level = gk->levelNumber(); level == 1 || level == 2) LoadLevel(level + 1);
}

void kz1::me() {
  if (ad) ad->GameOver();
  if (NetworkReachable() && h) h->SetActive(true);
  prefs().SetInt("wjsl", 0);
  world().LoadScene(scene_names::kMenuScene);
}

void kz1::tc() { world().application().Quit(); }

void kz1::setk() {
  sz = sz + 1 == 2 ? 0 : sz + 1;
  if (!set) return;
  if (sz == 1) set->SetActive(true);
  if (sz == 0) set->SetActive(false);
}

void kz1::setk1() {
  if (set1) set1->SetActive(true);
}

void kz1::setk2() {
  if (set1) set1->SetActive(false);
}

void kz1::setlj() {
  if (!lj1) {
    const bool show = !lj;
    if (set2) set2->SetActive(show);
    if (ks) ks->SetActive(!show);
    lj = show;
  }
  lj1 = false;
}

void kz1::setlj1() { lj1 = true; }

void kz1::hz() {
  l = l + 1 == 6 ? 0 : l + 1;
  // A position the scene set outside the cycle names no level: nothing changes, and the label
  // table is never read out of range.
  if (l < 0 || l > 5) return;
  // The cycle runs one ahead of the levels: position 1 is the lowest level, 0 the highest.
  const int level = l == 0 ? 5 : l - 1;
  world().quality().SetQualityLevel(level, true);
  if (g) g->text = kQualityLabels[static_cast<std::size_t>(level)];
}

void kz1::fbl() { fs = fs + 1 == 3 ? 0 : fs + 1; }

}  // namespace moto::frontend
