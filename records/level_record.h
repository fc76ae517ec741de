#pragma once

#include <string>
#include <string_view>

#include "platform/engine/fields.h"

namespace moto::records {

/// The level set-up record on "Plane": the scene's level number and flags, read by the bike, the
/// clock, the countdowns, the standings and the menu. It sits below the game folders so that each
/// of them reads it without reaching into the race rules, whose `race::gk` carries it in a scene
/// together with the level's set-up and the menu's buttons.
class LevelRecord : public Component {
 public:
  /// The scene component that carries this record.
  static constexpr std::string_view kTypeName = "gk";
  void Fields(FieldVisitor& v) override;

  int g = 0;              ///< level number: 0 in the menu, 1..3 in the race levels
  std::string j;          ///< file name for screenshots
  Ref<Component> a;       ///< the banner advertising component, may be absent
  bool b = false;         ///< carries no behaviour
  bool b1 = false;        ///< water probes and safe-position saving are on in this level
  Ref<GameObject> n;      ///< the no-network notice
  bool c = false;         ///< this level races against the computer bike
  int l = 0;              ///< bike counter: each online bike adds 1 when it starts

  // What other components read and set, by name.
  int levelNumber() const { return g; }
  bool waterProbesOn() const { return b1; }
  bool againstComputer() const { return c; }
  GameObject* noNetworkNotice() const { return n.get(); }
  int bikesCounted() const { return l; }
  void CountBike() { l += 1; }
};

}  // namespace moto::records
