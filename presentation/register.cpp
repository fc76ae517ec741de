#include "presentation/register.h"

#include "presentation/cameras.h"
#include "presentation/skidmarks.h"

namespace moto::presentation {

void RegisterPresentationComponents(ComponentRegistry& registry) {
  registry.Register<ZelvoSkidmarks>();
  registry.Register<ZelvoSmoothFollow>();
  registry.Register<ZelvoMouseOrbit>();
  registry.Register<ZelvoCameraSwitcher>();
}

}  // namespace moto::presentation
