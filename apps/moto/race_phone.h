#pragma once

// A phone that can ride a race: every component type a race scene names, and the platform slots
// with physics installed. The game's own assembly now carries both; the race and online jobs
// keep calling these so a race phone stays defined in one place.

#include <memory>

#include "game/phone.h"
#include "platform/engine/registry.h"

namespace moto::apps {

/// Every component type a race scene names.
void RegisterRaceSceneComponents(ComponentRegistry& registry);

/// A phone with physics installed.
std::unique_ptr<World> MakeRacePhone(const ComponentRegistry& registry, const game::PhoneOptions& options);

}  // namespace moto::apps
