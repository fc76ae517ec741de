#pragma once

// The camera rigs: a chase camera behind and above the bike, an orbit camera steered by a finger
// or the mouse, and a switcher that turns off the first main camera at start. The two moving
// rigs run in the late phase, after every per-frame update, so they see the bike where it is drawn.

#include <vector>

#include "platform/engine/fields.h"

namespace moto::presentation {

/// Stays `distance` behind and `height` above the target, turning and rising with damping, and
/// looks at it.
class ZelvoSmoothFollow : public Component {
 public:
  MOTO_COMPONENT(ZelvoSmoothFollow)
  void Fields(FieldVisitor& v) override;
  void LateUpdate() override;

  Ref<Transform> target;        ///< what the camera follows
  bool s = true;                ///< find "motorbike_police" again every frame and follow it
  float distance = 10;          ///< horizontal distance behind the target, metres
  float height = 5;             ///< height above the target, metres
  float heightDamping = 2;      ///< rate of the height interpolation, 1/s
  float rotationDamping = 3;    ///< rate of the heading interpolation, 1/s

  /// Height above the target of the point the view must see clear to the camera (the rider's
  /// chest), metres, and how far in front of a blocking bike the camera stops.
  static constexpr float kSightHeight = 1.0f;
  static constexpr float kClearance = 0.3f;

 private:
  /// Moves the camera in front of another bike between it and the target, so the rider's view of
  /// the road is never a wall of the other rider. Returns whether it moved.
  bool KeepSightClear(Vector3& position) const;
  // The height the follow rule reached; a camera moved in front of a bike goes on from it, so the
  // damping is not thrown by the move.
  float followHeight_ = 0;
  bool pulledIn_ = false;
};

/// Circles "motorbike_police" at `distance`, steered by a one-finger drag or the mouse axes.
class ZelvoMouseOrbit : public Component {
 public:
  MOTO_COMPONENT(ZelvoMouseOrbit)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void LateUpdate() override;

  Ref<Transform> target;  ///< found every frame
  float distance = 10;    ///< radius of the orbit, metres
  float xSpeed = 250;     ///< mouse gain of the heading
  float ySpeed = 120;     ///< mouse gain of the pitch
  int yMinLimit = -20;    ///< lowest pitch, degrees
  int yMaxLimit = 80;     ///< highest pitch, degrees
  float x = 0;            ///< heading, degrees (rotation about the vertical axis)
  float y = 0;            ///< pitch, degrees

  /// Heading and pitch per screen pixel of a finger's movement, degrees (not the mouse gains).
  static constexpr float kTouchGain = 30 * 0.02f;
  /// The mouse step is scaled as if every frame lasted this long, seconds.
  static constexpr float kMouseStep = 0.02f;
};

/// At start, switches off the camera of the first object tagged "MainCamera" when `b` is set.
class ZelvoCameraSwitcher : public Component {
 public:
  MOTO_COMPONENT(ZelvoCameraSwitcher)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  std::vector<Ref<GameObject>> cameras;  ///< every object tagged "MainCamera", collected at start
  bool b = false;                        ///< switch off the first of `cameras`
};

}  // namespace moto::presentation
