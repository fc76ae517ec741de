#pragma once

#include <string>
#include <vector>

namespace moto {
class World;
}

namespace moto::apps {

/// What a player would trip over on the loaded screens of `world`, at every screen shape the
/// game offers: two pressable widgets on top of each other (a press meant for one reaches the
/// other), and texts that cannot fit their rectangles at their font size. Every widget counts,
/// shown or not, since any panel may be shown; a widget on a panel whose image covers the place
/// where it meets another is no overlap, as the panel hides and shields what lies beneath it.
std::vector<std::string> ScreenLayoutProblems(World& world);

}  // namespace moto::apps
