#pragma once

#include <string_view>

#include "platform/engine/fields.h"
#include "platform/net/networked_behaviour.h"

namespace moto::records {

/// The steering stick's direction flags and ramps, read by the bike controller every physics
/// step, and the input lock that the race rules set at the start and end of a race. The
/// component that fills them from the stick, `frontend::kz1`, also carries the race screen's
/// buttons.
class StickInput : public net::NetworkedBehaviour {
 public:
  /// The scene component that carries this record.
  static constexpr std::string_view kTypeName = "kz1";
  /// The flags, ramps and lock, in the order the carrying component declares them.
  void InputFields(FieldVisitor& v);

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

  /// Seconds of brake that a lock applies before it idles.
  static constexpr float kLockBrakeSeconds = 3.0f;

  // What other components read and set, by name.
  bool inputLocked() const { return sl; }
  /// The lock brakes the bike for its first kLockBrakeSeconds.
  bool lockBraking() const { return sl && sc < kLockBrakeSeconds; }
  bool takesLocalInput() const { return dj; }
  /// The stick's throttle: the back ramp while back is held, else the forward ramp while forward is.
  float throttleRamp() const { return s ? ts : (w ? tw : 0.0f); }
  /// The stick's steering: the right ramp while right is held, else the left ramp while left is.
  float steerRamp() const { return d ? td : (a ? ta : 0.0f); }
  /// Locks the input until the start, holding the bike without the lock's brake.
  void LockForStart() {
    sc = kLockBrakeSeconds;
    sl = true;
  }
  /// Frees the input at the start; a later lock brakes again.
  void Release() {
    sc = 0;
    sl = false;
  }
  /// Locks the input at the end of a race; the lock brakes the bike first.
  void Lock() { sl = true; }
};

}  // namespace moto::records
