#include "platform/net/pose_sync.h"

#include <algorithm>

#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace moto::net {

void PoseSync::Start() {
  lastPosition_ = transform().position();
  // A copy may have read its owner's pose before it started: that is newer than where it was made.
  if (received) return;
  networkPosition = lastPosition_;
  networkRotation = transform().rotation();
}

void PoseSync::Update() {
  const float dt = time().deltaTime();
  if (isMine()) {
    if (dt > 0) measuredVelocity_ = (transform().position() - lastPosition_) / dt;
    lastPosition_ = transform().position();
    return;
  }
  if (!received) return;
  // An owner gone silent (a phone that vanished) is not carried on forever: the copy goes on by
  // the last velocity for a short while, then waits where that left it.
  const float age = std::min(float(time().time() - receivedAt_), maxExtrapolationSeconds);
  const Vector3 target = synchronizeVelocity ? networkPosition + networkVelocity * age : networkPosition;
  const Vector3 here = transform().position();
  if (math::Distance(here, target) > teleportDistance) {
    transform().SetPosition(target);
  } else {
    transform().SetPosition(math::Lerp(here, target, positionRate * dt));
  }
  transform().SetRotation(math::Slerp(transform().rotation(), networkRotation, rotationRate * dt));
}

void PoseSync::OnSerializeView(ViewStream& stream, const MessageInfo&) {
  if (stream.isWriting()) {
    stream.SendNext(transform().position());
    stream.SendNext(transform().rotation());
    if (synchronizeVelocity) stream.SendNext(velocitySource ? velocitySource() : measuredVelocity_);
    return;
  }
  const Vector3 position = stream.ReceiveNext<Vector3>();
  const Quaternion rotation = stream.ReceiveNext<Quaternion>();
  const Vector3 velocity = synchronizeVelocity ? stream.ReceiveNext<Vector3>() : networkVelocity;
  if (!stream.applies()) return;
  networkPosition = position;
  networkRotation = rotation;
  networkVelocity = velocity;
  receivedAt_ = time().time();
  received = true;
}

}  // namespace moto::net
