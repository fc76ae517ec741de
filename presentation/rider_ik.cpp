#include "presentation/rider_ik.h"

#include "platform/engine/world.h"
#include "platform/engine/game_object.h"

namespace moto::presentation {

void ik::Fields(FieldVisitor& v) {
  v("s", s);
  v("s1", s1);
  v("j", j);
  v("j1", j1);
  v("t", t);
}

void ik::Start() { anim = gameObject().GetComponent<Animator>(); }

void ik::OnAnimatorIK(int /*layer*/) {
  // Only a rig evaluated with inverse kinematics gets the callback; the others keep their pose.
  if (!anim || !anim->ikPass || !world().presented()) return;  // the pose is for the picture
  if (!s || !s1) return;
  anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
  anim->SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
  anim->SetIKPosition(AvatarIKGoal::RightHand, s->position());
  anim->SetIKPosition(AvatarIKGoal::LeftHand, s1->position());

  if (!t) return;
  if (!j || !j1) return;
  anim->SetIKPositionWeight(AvatarIKGoal::RightFoot, 1);
  anim->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 1);
  anim->SetIKPosition(AvatarIKGoal::RightFoot, j->position());
  anim->SetIKPosition(AvatarIKGoal::LeftFoot, j1->position());
  anim->SetLookAtWeight(1);
  anim->SetLookAtPosition(t->position());
}

}  // namespace moto::presentation
