/*
 * Stores inverse-kinematics targets and their strengths, which the setters fill in after Update
 * has cleared the strengths for the frame.
 */
#include "platform/engine/animator.h"

namespace moto {

void Animator::Fields(FieldVisitor& v) {
  v("ikPass", ikPass);
  v("speed", speed);
}

void Animator::Update() {
  // Positions and rotations survive the reset: a goal whose weight is not set again keeps its old
  // target without pull.
  for (Goal& g : goals_) g.positionWeight = g.rotationWeight = 0;
  lookAtWeight_ = 0;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) { At(goal).positionWeight = math::Clamp01(weight); }
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) { At(goal).rotationWeight = math::Clamp01(weight); }
void Animator::SetIKPosition(AvatarIKGoal goal, Vector3 position) { At(goal).position = position; }
void Animator::SetIKRotation(AvatarIKGoal goal, Quaternion rotation) { At(goal).rotation = rotation; }
void Animator::SetLookAtWeight(float weight) { lookAtWeight_ = math::Clamp01(weight); }

}  // namespace moto
