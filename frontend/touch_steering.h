#pragma once

// The on-screen steering stick: `kz` turns the knob's position into a deflection, `kz1` turns the
// deflection into direction flags and ramped inputs once per frame and holds the race's input lock.

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::frontend {

/// The stick: a scroll rect whose content (the knob) the player drags around its rest position.
class kz : public ScrollRect {
 public:
  MOTO_COMPONENT(kz)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void OnDrag(const PointerEventData& e) override;
  void OnEndDrag(const PointerEventData& e) override;

  float mMaxRadius = 0;  ///< farthest the knob may go from the centre, widget units (half the knob's width)
  Vector2 moveDelta;     ///< deflection, each component in [-1, 1]; (0, 0) at rest
};

/// Direction flags and ramps read by the bike controller every physics step, and the input lock
/// that the race rules set at the start and end of a race.
class kz1 : public Component {
 public:
  MOTO_COMPONENT(kz1)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  Ref<kz> k;        ///< the stick whose deflection is read
  bool w = false;   ///< forward held
  bool s = false;   ///< back held, or the lock's brake is on
  bool a = false;   ///< left held (beyond half a deflection)
  bool d = false;   ///< right held (beyond half a deflection)
  float tw = 0;     ///< forward ramp, 0 up to 1 (may pass 1 by a hair)
  float ts = 0;     ///< back ramp, 0 down to -1
  float ta = 0;     ///< left ramp, 0 down to -1
  float td = 0;     ///< right ramp, 0 up to 1
  bool sl = false;  ///< input lock: while set the stick is ignored
  float sc = 0;     ///< seconds the lock has braked; it brakes while below 3
  bool dj = false;  ///< scene flag: bikes take local input without asking who owns them

  /// Ramp step per frame: fixed, not scaled by time, so a held direction is full after ten frames.
  static constexpr float kRampStep = 0.1f;
  /// Seconds of brake that a lock applies before it idles.
  static constexpr float kLockBrakeSeconds = 3.0f;

 private:
  void Ramps();
};

}  // namespace moto::frontend
