/*
 * Fills one registry for the whole program, from the engine's types to those of the game's
 * folders.
 */
#include "game/registry.h"

#include "bike/register.h"
#include "frontend/register.h"
#include "online/register.h"
#include "platform/net/register_net_components.h"
#include "platform/physics/physics_components.h"
#include "presentation/register.h"
#include "race/register.h"

namespace moto::game {

void RegisterGameComponents(ComponentRegistry& registry) {
  RegisterEngineComponents(registry);
  RegisterPhysicsComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  race::RegisterRaceComponents(registry);
  bike::RegisterBikeComponents(registry);
  net::RegisterNetComponents(registry);
  online::RegisterOnlineComponents(registry);
  presentation::RegisterPresentationComponents(registry);
  // A lookup by name returns a single object, so a second one with the same name would make the
  // result ambiguous.
  for (std::string_view name : kLookedUpNames) registry.RequireUniqueName(name);
}

}  // namespace moto::game
