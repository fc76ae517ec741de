#pragma once

#include "platform/engine/registry.h"

namespace moto::frontend {

/// Adds every component type of this folder, so scenes can name them.
void RegisterFrontendComponents(ComponentRegistry& registry);

}  // namespace moto::frontend
