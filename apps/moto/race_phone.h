#pragma once

// A phone that can ride a race: the game's component types and platform slots, plus the bike
// and physics parts when the game assembly does not carry them yet.

#include <memory>

#include "game/phone.h"
#include "platform/engine/registry.h"

namespace moto::apps {

/// Every component type a race scene names.
void RegisterRaceSceneComponents(ComponentRegistry& registry);

/// A phone with physics installed.
std::unique_ptr<World> MakeRacePhone(const ComponentRegistry& registry, const game::PhoneOptions& options);

}  // namespace moto::apps
