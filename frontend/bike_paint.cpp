#include "frontend/bike_paint.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/preferences.h"

namespace moto::frontend {

void CopyPaint(Material& target, const Material& paint) {
  // Assigning the whole material overwrites the name, so it is saved first and put back.
  std::string name = std::move(target.name);
  target = paint;
  target.name = std::move(name);
}

const Material* PaintMaterials::Paint(int index) const {
  const std::array<const MaterialRef*, kPaints> paints{&m, &m1, &m2, &m3, &m4};
  if (index < 0 || index >= kPaints) return nullptr;
  return paints[static_cast<std::size_t>(index)]->get();
}

void PaintMaterials::PaintFields(FieldVisitor& v) {
  v("m", m);
  v("m1", m1);
  v("m2", m2);
  v("m3", m3);
  v("m4", m4);
}

void ys::Fields(FieldVisitor& v) {
  v("a", a);
  PaintFields(v);
  v("r", r);
  v.Method("y", [this] { y(); });
}

void ys::Start() {
  r = gameObject().GetComponent<MeshRenderer>();
  a = prefs().GetInt("y");
}

void ys::Update() { PaintSlot(); }

void ys::y() {
  // A stored value outside the cycle (a damaged file) starts it again rather than counting on.
  a = a >= 0 && a < kPaints - 1 ? a + 1 : 0;
  PaintSlot();
  prefs().SetInt("y", a);
}

void ys::PaintSlot() {
  const Material* paint = Paint(a);
  if (paint && r) CopyPaint(r->material(), *paint);
}

void ys1::Fields(FieldVisitor& v) {
  v("ys", ys);
  PaintFields(v);
  v("r", r);
}

void ys1::Start() { r = gameObject().GetComponent<MeshRenderer>(); }

void ys1::Update() {
  if (!ys || !r) return;
  const Material* paint = Paint(ys->paintIndex());
  // A renderer with fewer than three slots has no place for this paint.
  if (Material* slot = r->material(kSlot); paint && slot) CopyPaint(*slot, *paint);
}

}  // namespace moto::frontend
