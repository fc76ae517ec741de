#pragma once

#include "platform/engine/fields.h"
#include "records/level_record.h"

namespace moto::race {

/// The level set-up on "Plane" (its fields are the record below the game folders). When its scene
/// starts it prepares the mode preferences and the bikes (level_setup.cpp); it also owns the
/// menu's start button.
class gk : public records::LevelRecord {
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


 private:
  void RemoveBanner();
};

}  // namespace moto::race
