#pragma once

// The random source of a window that a person plays in. Its phone draws the name its login
// offers and the names of the rooms it makes up: with one seed for every launch, two players
// who start the game would both be offered "Player 9528" and both make up the same room name,
// so the second room could not be created.

#include <cstdint>

namespace moto::apps {

/// A seed of its own for this launch (the machine's entropy, mixed with the clock).
std::uint64_t LaunchSeed();

}  // namespace moto::apps
