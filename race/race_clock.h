#pragma once

// The race clock: counts the remaining race time down once a second and shows it as mm:ss. The
// start countdowns and the finish freeze it; a computer-ridden bike keeps it running.

#include <string>

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "records/clock_record.h"

namespace moto::race {

class sj : public records::ClockRecord {
 public:
  MOTO_COMPONENT(sj)
  void Start() override;

  /// One tick a second; frozen ticks re-show the same value, and there is no catch-up afterwards.
  Routine CountDown();

  /// "mm:ss" of a remaining time: cut toward zero, each part padded to at least two digits.
  static std::string ClockText(float seconds);

 private:
  void Show();
};

}  // namespace moto::race
