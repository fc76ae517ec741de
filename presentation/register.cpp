#include "presentation/register.h"

#include "presentation/skidmarks.h"

namespace moto::presentation {

void RegisterPresentationComponents(ComponentRegistry& registry) {
  registry.Register<ZelvoSkidmarks>();
}

}  // namespace moto::presentation
