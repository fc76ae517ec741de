#pragma once

// The bike's paint: one of five materials, chosen by an index 0..4 that lives in the stored
// preference "y". `ys` paints the first material slot of its renderer and steps the index from
// the paint button; `ys1` paints the third slot of a second renderer after a `ys`.

#include <array>

#include "platform/engine/fields.h"
#include "platform/engine/material.h"

namespace moto::frontend {

/// Copies every property of `paint` into `target`, keeping the target's own name.
void CopyPaint(Material& target, const Material& paint);

/// The five paint materials both painters carry, each its own set (the body's and the rider's).
struct PaintMaterials {
  MaterialRef m, m1, m2, m3, m4;  ///< paint materials for indices 0..4

  static constexpr int kPaints = 5;
  /// The paint material of index `index`, null outside 0..4 or when the scene left it empty.
  const Material* Paint(int index) const;

 protected:
  /// Declares m..m4, in that order, to the painter's field visitor.
  void PaintFields(FieldVisitor& v);
};

class ys : public Component, public PaintMaterials {
 public:
  MOTO_COMPONENT(ys)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  int a = 0;                  ///< current paint index, 0..4 (any other value paints nothing)
  // m ... m4 follow, in PaintMaterials.
  Ref<MeshRenderer> r;        ///< the renderer on this object, taken at start

  /// Paint button: the next index in the cycle of five, shown at once and stored.
  void y();
  /// The paint index the other painters follow.
  int paintIndex() const { return a; }

 private:
  void PaintSlot();
};

class ys1 : public Component, public PaintMaterials {
 public:
  MOTO_COMPONENT(ys1)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<frontend::ys> ys;       ///< whose index to follow
  // m ... m4 follow, in PaintMaterials.
  Ref<MeshRenderer> r;        ///< the renderer on this object, taken at start

  /// The slot this component paints: the third.
  static constexpr std::size_t kSlot = 2;
};

}  // namespace moto::frontend
