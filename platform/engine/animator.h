#pragma once

// An animated rig's inverse-kinematics goals as state. The animation itself is the viewer's
// affair; what the game decides is where the hands, feet and gaze should go and how strongly.
// Each frame starts from the animation: the goals' weights fall back to 0 before the IK
// callbacks (frame phase 6), so only what a callback sets in this frame pulls the rig.

#include <array>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"

namespace moto {

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

class Animator : public Component {
 public:
  MOTO_COMPONENT(Animator)
  void Fields(FieldVisitor& v) override;
  /// Frame phase 5: a new evaluation starts from the animation.
  void Update() override;

  /// Whether the rig's layer 0 is evaluated with inverse kinematics (the IK pass).
  bool ikPass = true;
  /// Playback speed factor of the animation.
  float speed = 1;

  /// 0 leaves the goal to the animation, 1 puts it at the goal's position; limited to 0..1.
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  /// World position of the goal.
  void SetIKPosition(AvatarIKGoal goal, Vector3 position);
  void SetIKRotation(AvatarIKGoal goal, Quaternion rotation);
  float GetIKPositionWeight(AvatarIKGoal goal) const { return At(goal).positionWeight; }
  float GetIKRotationWeight(AvatarIKGoal goal) const { return At(goal).rotationWeight; }
  Vector3 GetIKPosition(AvatarIKGoal goal) const { return At(goal).position; }
  Quaternion GetIKRotation(AvatarIKGoal goal) const { return At(goal).rotation; }

  /// How strongly the head turns to the look-at position, 0..1.
  void SetLookAtWeight(float weight);
  void SetLookAtPosition(Vector3 position) { lookAtPosition_ = position; }
  float lookAtWeight() const { return lookAtWeight_; }
  Vector3 lookAtPosition() const { return lookAtPosition_; }

 private:
  struct Goal {
    Vector3 position;
    Quaternion rotation;
    float positionWeight = 0;
    float rotationWeight = 0;
  };
  Goal& At(AvatarIKGoal g) { return goals_[static_cast<std::size_t>(g)]; }
  const Goal& At(AvatarIKGoal g) const { return goals_[static_cast<std::size_t>(g)]; }

  std::array<Goal, 4> goals_{};
  Vector3 lookAtPosition_;
  float lookAtWeight_ = 0;
};

}  // namespace moto
