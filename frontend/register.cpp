/*
 * Hands the registry one component type per call; a type of this folder that has no line of its
 * own in the list stays unknown to scenes that name it.
 */
#include "frontend/register.h"

#include "frontend/advertising.h"
#include "frontend/bike_paint.h"
#include "frontend/display_settings.h"
#include "frontend/music_setting.h"
#include "frontend/pause_hold.h"
#include "frontend/touch_steering.h"

namespace moto::frontend {

void RegisterFrontendComponents(ComponentRegistry& registry) {
  registry.Register<kz>();
  registry.Register<kz1>();
  registry.Register<ad>();
  registry.Register<ad1>();
  registry.Register<adj>();
  registry.Register<bl>();
  registry.Register<sz>();
  registry.Register<ys>();
  registry.Register<ys1>();
  registry.Register<PauseHold>();
}

}  // namespace moto::frontend
