#pragma once

#include <string>

#include "platform/engine/fields.h"

namespace moto::race {

/// The level set-up record on "Plane": the scene's level number and flags, read by the bike, the
/// clock, the countdowns, the standings and the menu. When its scene starts it prepares the mode
/// preferences and the bikes (level_setup.cpp); it also owns the menu's start button.
class gk : public Component {
 public:
  MOTO_COMPONENT(gk)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;
  /// Button: start level 1 from the menu (only with a network).
  void St();
  /// Button: back to the menu scene.
  void me();
  /// Button: dismiss the no-network notice.
  void ok();

  int g = 0;              ///< level number: 0 in the menu, 1..3 in the race levels
  std::string j;          ///< file name for screenshots
  Ref<Component> a;       ///< the banner advertising component, may be absent
  bool b = false;         ///< carries no behaviour
  bool b1 = false;        ///< water probes and safe-position saving are on in this level
  Ref<GameObject> n;      ///< the no-network notice
  bool c = false;         ///< this level races against the computer bike
  int l = 0;              ///< bike counter: each online bike adds 1 when it starts

 private:
  void RemoveBanner();
};

}  // namespace moto::race
