/*
 * Adds the race's component types to the caller's registry. RegisterOnlineComponents already calls
 * this, so calling both on one registry registers each type twice.
 */
#include "online/register_race.h"

#include "online/bike_spawning.h"
#include "online/bike_state_stream.h"
#include "online/networked_start.h"
#include "online/online_standings.h"
#include "online/player_tag.h"
#include "platform/engine/registry.h"

namespace moto::online {

void RegisterOnlineRaceComponents(ComponentRegistry& registry) {
  registry.Register<GameM>();
  registry.Register<sjtb>();
  registry.Register<tb>();
  registry.Register<tag>();
  registry.Register<wjyl>();
}

}  // namespace moto::online
