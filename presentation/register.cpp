/*
 * Gives the registry each component class as a template argument, so a new component needs its
 * header included here and its own Register line.
 */
#include "presentation/register.h"

#include "presentation/cameras.h"
#include "presentation/police_lights.h"
#include "presentation/rider_ik.h"
#include "presentation/skidmarks.h"
#include "presentation/speed_readout.h"
#include "presentation/water_colour.h"
#include "presentation/wheel_skidmarks.h"

namespace moto::presentation {

void RegisterPresentationComponents(ComponentRegistry& registry) {
  registry.Register<ZelvoSkidmarks>();
  registry.Register<ZelvoWheelSkidmarks>();
  registry.Register<ZelvoPoliceLights>();
  registry.Register<ZelvoSmoothFollow>();
  registry.Register<ZelvoMouseOrbit>();
  registry.Register<ZelvoCameraSwitcher>();
  registry.Register<ik>();
  // The class from water_colour.h that clears the water's horizon tint, unrelated to the fields
  // named s elsewhere.
  registry.Register<s>();
  registry.Register<Speedometer>();
}

}  // namespace moto::presentation
