#pragma once

// The game's sounds, made in code: short synthetic clips generated deterministically from a seed,
// so every build and every phone has the same samples and no sound files ship with the game.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio.h"

namespace moto {

/// The clip with this name, freshly generated; null for an unknown name.
AudioClipRef GenerateClip(std::string_view name);
/// Names that GenerateClip knows.
std::vector<std::string> GeneratedClipNames();

}  // namespace moto
