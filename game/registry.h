#pragma once

#include <string_view>

#include "online/bike_names.h"
#include "platform/engine/registry.h"
#include "records/scene_names.h"

namespace moto::game {

/// Names the code finds with a lookup by name, so a scene must hold each at most once.
inline constexpr std::string_view kLookedUpNames[] = {
    scene_names::kStickObject,      scene_names::kLevelObject,    scene_names::kSecondPlane,
    scene_names::kClockText,        scene_names::kCountdownText,  scene_names::kOrderText,
    scene_names::kPlaceLines[0],    scene_names::kPlaceLines[1],  scene_names::kPlaceLines[2],
    scene_names::kPlaceLines[3],    scene_names::kComputerBike,   scene_names::kRiderBike,
    scene_names::kWater,            scene_names::kLobbyTopPanel,  online::kFollowedBody};

/// Every component type of the game and its platform, as the programs' scenes need them, and the
/// names a scene may hold only once.
void RegisterGameComponents(ComponentRegistry& registry);

}  // namespace moto::game
