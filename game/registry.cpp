#include "game/registry.h"

#include "frontend/register.h"
#include "race/register.h"

namespace moto::game {

void RegisterGameComponents(ComponentRegistry& registry) {
  RegisterEngineComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  race::RegisterRaceComponents(registry);
}

}  // namespace moto::game
