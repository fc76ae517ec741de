#include "presentation/register.h"

#include "presentation/cameras.h"
#include "presentation/rider_ik.h"
#include "presentation/skidmarks.h"
#include "presentation/water_colour.h"

namespace moto::presentation {

void RegisterPresentationComponents(ComponentRegistry& registry) {
  registry.Register<ZelvoSkidmarks>();
  registry.Register<ZelvoSmoothFollow>();
  registry.Register<ZelvoMouseOrbit>();
  registry.Register<ZelvoCameraSwitcher>();
  registry.Register<ik>();
  registry.Register<s>();
}

}  // namespace moto::presentation
