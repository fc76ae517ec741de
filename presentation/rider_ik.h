#pragma once

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/transform.h"

namespace moto::presentation {

/// Keeps the animated rider on the bike: the hands on the grips always, and while a look target
/// is set, the feet on the pegs and the gaze on the target. It sets position weights only, so
/// the hands' and feet's rotations stay with the animation.
class ik : public Component {
 public:
  MOTO_COMPONENT(ik)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnAnimatorIK(int layer) override;

  Ref<Transform> s;   ///< right hand target (grip)
  Ref<Transform> s1;  ///< left hand target (grip)
  Ref<Transform> j;   ///< right foot target (peg)
  Ref<Transform> j1;  ///< left foot target (peg)
  Ref<Transform> t;   ///< look target; empty leaves feet and gaze to the animation
  Ref<Animator> anim; ///< the animator on the same object, taken at start
};

}  // namespace moto::presentation
