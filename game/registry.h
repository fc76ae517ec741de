#pragma once

#include "platform/engine/registry.h"

namespace moto::game {

/// Every component type of the game and its platform, as the programs' scenes need them.
void RegisterGameComponents(ComponentRegistry& registry);

}  // namespace moto::game
