/*
 * Keeps the chosen paint on the bike by copying material properties into the renderers' slots
 * every frame, not just when the choice changes. One index drives both components: `ys` loads,
 * steps and stores it, while `ys1` reads it from the `ys` it refers to. Each has its own five
 * materials, so one index can look different on the two renderers.
 */
#include "frontend/bike_paint.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/preferences.h"

namespace moto::frontend {
namespace {

const Material* PaintOf(int index, const MaterialRef& m, const MaterialRef& m1, const MaterialRef& m2,
                        const MaterialRef& m3, const MaterialRef& m4) {
  const std::array<const MaterialRef*, ys::kPaints> paints{&m, &m1, &m2, &m3, &m4};
  // Checked before the cast, which would turn -1 into a huge array position.
  if (index < 0 || index >= ys::kPaints) return nullptr;
  return paints[static_cast<std::size_t>(index)]->get();
}

}  // namespace

void CopyPaint(Material& target, const Material& paint) {
  // Assigning the whole material overwrites the name, so it is saved first and put back.
  std::string name = std::move(target.name);
  target = paint;
  target.name = std::move(name);
}

void ys::Fields(FieldVisitor& v) {
  v("a", a);
  v("m", m);
  v("m1", m1);
  v("m2", m2);
  v("m3", m3);
  v("m4", m4);
  v("r", r);
  v.Method("y", [this] { y(); });
}

const Material* ys::Paint(int index) const { return PaintOf(index, m, m1, m2, m3, m4); }

void ys::Start() {
  r = gameObject().GetComponent<MeshRenderer>();
  a = prefs().GetInt("y");
}

void ys::Update() { PaintSlot(); }

void ys::y() {
  // Index 3 steps to 4, and 4 wraps to 0.
  a = a + 1 == kPaints ? 0 : a + 1;
  PaintSlot();
  prefs().SetInt("y", a);
}

void ys::PaintSlot() {
  const Material* paint = Paint(a);
  if (paint && r) CopyPaint(r->material(), *paint);
}

void ys1::Fields(FieldVisitor& v) {
  v("ys", ys);
  v("m", m);
  v("m1", m1);
  v("m2", m2);
  v("m3", m3);
  v("m4", m4);
  v("r", r);
}

void ys1::Start() { r = gameObject().GetComponent<MeshRenderer>(); }

void ys1::Update() {
  if (!ys || !r) return;
  const Material* paint = PaintOf(ys->a, m, m1, m2, m3, m4);
  // A renderer with fewer than three slots has no place for this paint.
  if (Material* slot = r->material(kSlot); paint && slot) CopyPaint(*slot, *paint);
}

}  // namespace moto::frontend
