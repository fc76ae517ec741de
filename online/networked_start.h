#pragma once

// The common start of an online race and the bikes' common names. Every bike copy on every phone
// locks the inputs, freezes the clock and counts itself in; on the master client's phone the copy
// that completes the count runs the countdown, and each step reaches every phone as the named
// call "s1" relayed by the server, so all phones show the same number and release together.
// Every frame each copy renames itself after its owner's place in the player list.

#include "frontend/touch_steering.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "platform/net/service_callbacks.h"
#include "race/race_clock.h"

namespace moto::online {

class sjtb : public net::ServiceCallbacks {
 public:
  MOTO_COMPONENT(sjtb)
  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;

  Ref<Text> g;            ///< the countdown text on "Text (2)", found at start
  Ref<frontend::kz1> k;   ///< the steering stick's input block on "Image", found at start
  Ref<race::sj> t;        ///< the race clock on "Text (1)", found at start
  float t1 = 5;           ///< seconds left in the countdown
  bool r = false;         ///< carries no behaviour
  bool b = false;         ///< naming for a room of 1 player done
  bool b1 = false;        ///< naming for a room of 2 players done
  bool b2 = false;        ///< naming for a room of 3 players done
  bool b3 = false;        ///< naming for a room of 4 players done

  /// Ticks once a second and sends each new value to every phone.
  Routine CountDown();
  /// One countdown step from the master client; at exactly 0 it says "Go" and releases the
  /// clock and the inputs.
  void s1(float a);
  /// Clears the countdown text a second after "Go".
  Routine js();

  /// Whether this copy started the countdown (on the master client's phone only).
  bool countingDown() const { return counting_; }

 private:
  void Naming();
  void TakeOverCountdown();
  Ref<net::NetworkView> view_;
  bool counting_ = false;
  float seen_ = 5;  ///< the last step this phone showed, on every copy alike; 0 after "Go"
};

}  // namespace moto::online
