#pragma once

#include <functional>

#include "platform/engine/math.h"
#include "platform/net/networked_behaviour.h"

namespace moto::net {

/// Carries an object's pose from its owner to the copies: position, rotation and velocity in
/// the view's stream. Copies do not jump to each message: they head for where the owner should
/// be by now (the last position moved on by its velocity) and turn toward its rotation, so that
/// the pose stays smooth between messages and after a lost one.
class PoseSync : public NetworkedBehaviour {
 public:
  MOTO_COMPONENT(PoseSync)
  void Fields(FieldVisitor& v) override {
    v("synchronizeVelocity", synchronizeVelocity);
    v("positionRate", positionRate);
    v("rotationRate", rotationRate);
    v("teleportDistance", teleportDistance);
    v("maxExtrapolationSeconds", maxExtrapolationSeconds);
  }

  bool synchronizeVelocity = true;
  float positionRate = 10;      ///< share of the gap to the target closed per second on copies, 1/s
  float rotationRate = 10;      ///< same for the rotation, 1/s
  float teleportDistance = 20;  ///< a gap larger than this is closed at once, m
  /// Longest time a copy goes on by the owner's last velocity without hearing from it, s.
  float maxExtrapolationSeconds = 0.5f;

  /// Where the owner's velocity comes from (a rigid body, set by the physics layer); without it
  /// the velocity is measured from the position's change between frames.
  std::function<Vector3()> velocitySource;

  // What the copy last heard from the owner.
  Vector3 networkPosition;
  Quaternion networkRotation;
  Vector3 networkVelocity;  ///< m/s
  bool received = false;

  void Start() override;
  void Update() override;
  void OnSerializeView(ViewStream& stream, const MessageInfo& info) override;

 private:
  Vector3 lastPosition_;
  Vector3 measuredVelocity_;
  double receivedAt_ = 0;
};

}  // namespace moto::net
