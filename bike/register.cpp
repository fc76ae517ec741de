/*
 * Registers both bike controller types; Ride calls it before it builds the world and loads the
 * scene.
 */
#include "bike/register.h"

#include "bike/zelvo_torvane.h"
#include "bike/zelvo_torvane1.h"
#include "platform/engine/registry.h"

namespace moto::bike {

void RegisterBikeComponents(ComponentRegistry& registry) {
  registry.Register<ZelvoTorvane>();
  registry.Register<ZelvoTorvane1>();
}

}  // namespace moto::bike
