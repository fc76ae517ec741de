#include "frontend/register.h"

#include "frontend/advertising.h"
#include "frontend/touch_steering.h"

namespace moto::frontend {

void RegisterFrontendComponents(ComponentRegistry& registry) {
  registry.Register<kz>();
  registry.Register<kz1>();
  registry.Register<ad>();
  registry.Register<ad1>();
  registry.Register<adj>();
}

}  // namespace moto::frontend
