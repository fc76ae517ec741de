#pragma once

// The two-line running order of a race against the computer ("1 you" / "2 ai" or the reverse),
// rewritten every frame while the inputs are free.

#include "platform/engine/fields.h"

namespace moto::race {

class pm : public Component {
 public:
  MOTO_COMPONENT(pm)
  void Fields(FieldVisitor& v) override;
  void Update() override;

  float lb = 0;    ///< the computer bike's waypoint number, as last copied
  float d = 0;     ///< the computer bike's distance to its waypoint, metres, as last copied
  bool b = false;  ///< the computer bike is gone: lb and d are no longer copied
};

}  // namespace moto::race
