#pragma once

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::frontend {

/// The screen shape button: steps through the 16:9, 18:9 and 20:9 render sizes, all full
/// screen, shows the shape's name and keeps the choice in "fs" so the next launch applies it.
class bl : public Component {
 public:
  MOTO_COMPONENT(bl)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  int a = 0;     ///< current preset, 0..2 ("16:9", "18:9", "20:9")
  Ref<Text> t;   ///< shows the preset's name

  /// Button: the next preset, applied, labelled and stored.
  void b();

 private:
  /// Sets the resolution, full-screen mode and label of preset `a`; false when `a` names none.
  bool Apply();
};

}  // namespace moto::frontend
