/*
 * Hands the registry the race component classes, one Register call per type; a new component needs
 * its header included and a line here.
 */
#include "race/register.h"

#include "race/course_surface.h"
#include "race/level_record.h"
#include "race/offline_countdown.h"
#include "race/offline_finish.h"
#include "race/offline_standings.h"
#include "race/pickups.h"
#include "race/race_clock.h"
#include "race/respawn.h"
#include "race/scene_panels.h"

namespace moto::race {

void RegisterRaceComponents(ComponentRegistry& registry) {
  registry.Register<gk>();
  registry.Register<sj>();
  registry.Register<sjtb1>();
  registry.Register<pm>();
  registry.Register<s1>();
  registry.Register<w>();
  // The one networked behaviour in the list; it registers like the plain components.
  registry.Register<wjsl>();
  registry.Register<jb>();
  registry.Register<jb1>();
  registry.Register<p>();
  registry.Register<t>();
  registry.Register<wz>();
  registry.Register<CourseSurface>();
}

}  // namespace moto::race
