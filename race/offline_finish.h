#pragma once

// How an offline race ends: the finish line decides "You Win" or "Ai Win" for the first bike
// through and "Lost" when the clock runs out; a Lost zone ends the rider's race or removes the
// computer bike. The zone's `w` is the race-decided flag that both share.

#include "frontend/touch_steering.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "race/race_clock.h"

namespace moto::race {

/// A Lost zone.
class s1 : public Component {
 public:
  MOTO_COMPONENT(s1)
  void Fields(FieldVisitor& v) override;
  void OnTriggerEnter(Collider& other) override;
  /// What entering the zone does, given the entering collider's object.
  void Entered(GameObject& other);

  Ref<Text> t;      ///< where "Lost" is shown
  Ref<sj> s;        ///< the race clock
  bool w = false;   ///< race decided (set by the finish line); the zone then no longer writes "Lost"
  bool m = false, a = false, a1 = false, a2 = false, a3 = false;  ///< carry no behaviour

  /// The finish line decided the race; the zone then no longer writes "Lost".
  bool raceDecided() const { return w; }
  void Decide() { w = true; }
};

/// The finish line.
class w : public Component {
 public:
  MOTO_COMPONENT(w)
  void Fields(FieldVisitor& v) override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  /// What crossing the line does, given the entering collider's object.
  void Entered(GameObject& other);

  Ref<Text> g;               ///< the result text
  Ref<frontend::kz1> k;      ///< the input block whose lock ends the race
  Ref<sj> t;                 ///< the race clock
  Ref<s1> s;                 ///< the Lost zone holding the race-decided flag
  Ref<GameObject> n;         ///< shown after the rider wins a solo ride (hidden at start)
  bool b = false;            ///< carries no behaviour

  /// Where the result is shown; null when the scene left it out.
  Text* resultText() const { return g.get(); }
};

}  // namespace moto::race
