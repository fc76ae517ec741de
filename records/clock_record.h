#pragma once

#include <string_view>

#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::records {

/// The race clock's fields: the remaining time that the bikes, the countdowns and the finish
/// read and freeze. The clock that counts it down is `race::sj`.
class ClockRecord : public Component {
 public:
  /// The scene component that carries this record.
  static constexpr std::string_view kTypeName = "sj";
  void Fields(FieldVisitor& v) override;

  Ref<Text> visitBackTime;  ///< where the clock is shown
  float t = 260;            ///< remaining race time, seconds; whole numbers only (it only ever loses exactly 1)
  bool b = false;           ///< freeze flag: while set the clock does not count

  // What other components read and set, by name.
  float remainingSeconds() const { return t; }
  /// The race time has run out (it counts in whole seconds, so exactly 0).
  bool timeUp() const { return t == 0; }
  /// Stops the count (the countdowns and the finish); Resume lets it go on.
  void Freeze() { b = true; }
  void Resume() { b = false; }
};

}  // namespace moto::records
