#include "frontend/register.h"

#include "frontend/touch_steering.h"

namespace moto::frontend {

void RegisterFrontendComponents(ComponentRegistry& registry) {
  registry.Register<kz>();
  registry.Register<kz1>();
}

}  // namespace moto::frontend
