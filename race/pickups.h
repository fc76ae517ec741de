#pragma once

// Pickups along a course and the counter that shows how many were taken.

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::race {

/// The counter display: shows its count every frame.
class jb1 : public Component {
 public:
  MOTO_COMPONENT(jb1)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  float a = 0;    ///< pickups taken
  Ref<Text> t;    ///< where the count is shown

  /// A pickup taken: one more on the count.
  void CountPickup() { a += 1; }
};

/// A pickup: counts itself once into its counter and removes itself.
class jb : public Component {
 public:
  MOTO_COMPONENT(jb)
  void Fields(FieldVisitor& v) override;
  void OnTriggerEnter(Collider& other) override;
  /// What entering the trigger does, given the entering collider's object.
  void Entered(GameObject& other);

  Ref<jb1> a;       ///< the counter it adds to
  bool b = false;   ///< already taken
};

}  // namespace moto::race
