#pragma once

#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto::presentation {

/// Sits on the water surface and clears the horizon tint of its material once, so the water
/// shows no horizon band.
class s : public Component {
 public:
  MOTO_COMPONENT(s)
  void Start() override;
};

}  // namespace moto::presentation
