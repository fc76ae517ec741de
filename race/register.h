#pragma once

#include "platform/engine/registry.h"

namespace moto::race {

/// Adds every component type of this folder, so scenes can name them.
void RegisterRaceComponents(ComponentRegistry& registry);

}  // namespace moto::race
