#pragma once

// The networked bikes' names and templates: a bike is named after its owner's place in the
// room's player list (ordered by actor number), and created from the template of its paint.

#include <array>

#include "records/scene_names.h"

namespace moto::online {

/// Name of the bike of the player at each place 0..3, on every phone.
inline constexpr std::array<const char*, 4> kBikeNames = scene_names::kNetworkedBikes;

/// Networked bike template of each paint index 0..4. Each is a copy of the plain bike ("Police
/// Bike", which the offline levels place) with the online parts and its paint.
inline constexpr std::array<const char*, 5> kBikeTemplates = {"ZelvoPolice Bike", "ZelvoPolice Bike1",
                                                              "ZelvoPolice Bike2", "ZelvoPolice Bike3",
                                                              "ZelvoPolice Bike4"};

/// The cameras follow the object of this name: the body of this phone's own bike. A copy of
/// another player's bike carries its body under the second name, so that no lookup finds it.
inline constexpr const char* kFollowedBody = "motorbike_police";
inline constexpr const char* kRivalBody = "motorbike_rival";

}  // namespace moto::online
