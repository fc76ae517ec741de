/*
 * Overwrites the object's tag once, at start, whatever it was before.
 */
#include "online/player_tag.h"

#include "platform/engine/game_object.h"

namespace moto::online {

void tag::Start() { gameObject().tag = kTag; }

}  // namespace moto::online
