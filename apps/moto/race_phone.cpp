/*
 * Tops up the game's own registration and phone assembly with bike and physics parts, each behind
 * a lookup so that nothing is added twice.
 */
#include "apps/moto/race_phone.h"

#include "bike/register.h"
#include "game/registry.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"

namespace moto::apps {

void RegisterRaceSceneComponents(ComponentRegistry& registry) {
  game::RegisterGameComponents(registry);
  // One component name stands for its whole group in these checks.
  if (!registry.Has("BoxCollider")) RegisterPhysicsComponents(registry);
  if (!registry.Has("ZelvoTorvane")) bike::RegisterBikeComponents(registry);
}

std::unique_ptr<World> MakeRacePhone(const ComponentRegistry& registry, const game::PhoneOptions& options) {
  auto phone = game::MakePhone(registry, options);
  if (!PhysicsWorld::Find(*phone)) InstallPhysics(*phone);
  return phone;
}

}  // namespace moto::apps
