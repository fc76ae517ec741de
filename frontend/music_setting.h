#pragma once

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"

namespace moto::frontend {

/// The music button: switches the menu music off and on, keeps the choice in "t" and shows it.
class sz : public Component {
 public:
  MOTO_COMPONENT(sz)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<Text> t;            ///< shows "Music on" or "Music off"
  int a = 0;              ///< 0 music on, 1 music off
  Ref<AudioSource> yy1;   ///< the music player

  /// Button: music off when it was on, on when it was off; the choice is stored.
  void te();
};

}  // namespace moto::frontend
