#include "race/offline_countdown.h"

#include "race/plain_number.h"
#include "race/scene_lookups.h"
#include "records/scene_names.h"

namespace moto::race {

void sjtb1::Fields(FieldVisitor& v) {
  v("g", g);
  v("k", k);
  v("t", t);
  v("t1", t1);
  v("r", r);
}

void sjtb1::Start() {
  if (!RaceAgainstComputer(world())) return;  // a solo ride: the clock runs and the inputs are free
  g = FindOn<Text>(world(), scene_names::kCountdownText);
  k = FindOn<frontend::kz1>(world(), scene_names::kStickObject);
  t = FindOn<sj>(world(), scene_names::kClockText);
  if (t) t->Freeze();
  if (k) {
    // With the timer already at its end the lock holds every input at zero without braking.
    k->LockForStart();
  }
  if (g) AssignPlainNumber(g->text, t1);
  StartCoroutine(CountDown());
}

Routine sjtb1::CountDown() {
  while (t1 > 0) {
    co_await Seconds(1);
    t1 -= 1;
    s1(t1);
  }
}

bool ShowCountdownStep(float a, Text* g, sj* t, frontend::kz1* k) {
  if (a != 0) {
    if (g) AssignPlainNumber(g->text, a);
    return false;
  }
  if (g) g->text.assign("Go");
  if (t) t->Resume();
  if (k) k->Release();
  return true;
}

void sjtb1::s1(float a) {
  if (ShowCountdownStep(a, g.get(), t.get(), k.get())) StartCoroutine(js());
}

Routine sjtb1::js() {
  co_await Seconds(1);
  if (g) g->text.clear();
}

}  // namespace moto::race
