#include "game/registry.h"

#include "frontend/register.h"
#include "presentation/register.h"
#include "race/register.h"

namespace moto::game {

void RegisterGameComponents(ComponentRegistry& registry) {
  RegisterEngineComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  race::RegisterRaceComponents(registry);
  presentation::RegisterPresentationComponents(registry);
}

}  // namespace moto::game
