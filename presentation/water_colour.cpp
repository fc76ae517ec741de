#include "presentation/water_colour.h"

#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/material.h"

namespace moto::presentation {

void s::Start() {
  auto* renderer = gameObject().GetComponent<MeshRenderer>();
  if (!renderer) return;
  // The renderer's own copy: other surfaces that share the material keep their tint.
  renderer->material().SetColor("_horizonColor", Color::clear());
}

}  // namespace moto::presentation
