#include "online/bike_state_stream.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace moto::online {

void tb::Fields(FieldVisitor& v) { v("r", r); }

void tb::Start() { r = gameObject().GetComponent<bike::ZelvoTorvane>(); }

void tb::OnSerializeView(net::ViewStream& stream, const net::MessageInfo&) {
  // A copy made this frame is read before its first start phase: it finds its controller here,
  // or the items would be left for the pose that follows them to misread.
  if (!r) r = gameObject().GetComponent<bike::ZelvoTorvane>();
  if (!r) return;
  if (stream.isWriting()) {
    stream.SendNext(r->reversing);
    stream.SendNext(r->motorInput);
    // -0 counts as 0 here as on the reading side; NaN does not.
    if (r->motorInput != 0) return;
    stream.SendNext(r->RotationValue1);
    stream.SendNext(r->RotationValue2);
    return;
  }
  // A message cut short or of the wrong types changes nothing on the copy.
  const bool reversing = stream.ReceiveNext<bool>();
  const float motorInput = stream.ReceiveNext<float>();
  float rotation1 = r->RotationValue1, rotation2 = r->RotationValue2;
  if (motorInput == 0) {
    rotation1 = stream.ReceiveNext<float>();
    rotation2 = stream.ReceiveNext<float>();
  }
  if (stream.failed() && !stream.checking()) {
    log().Warning(gameObject().path() + ": tb: dropped a rider state message: " + stream.error());
    return;
  }
  if (!stream.applies()) return;
  r->reversing = reversing;
  r->motorInput = motorInput;
  r->RotationValue1 = rotation1;
  r->RotationValue2 = rotation2;
}

}  // namespace moto::online
