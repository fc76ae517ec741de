#pragma once

#include "platform/engine/registry.h"

namespace moto::presentation {

/// Adds every component type of this folder, so scenes can name them.
void RegisterPresentationComponents(ComponentRegistry& registry);

}  // namespace moto::presentation
