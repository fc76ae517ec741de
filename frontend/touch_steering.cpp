#include "frontend/touch_steering.h"

#include "platform/engine/time.h"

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
  v("w", w);
  v("s", s);
  v("a", a);
  v("d", d);
  v("tw", tw);
  v("ts", ts);
  v("ta", ta);
  v("td", td);
  v("sl", sl);
  v("sc", sc);
  v("dj", dj);
}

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


}  // namespace moto::frontend
