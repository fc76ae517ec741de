#include <cstdio>

#include <gtest/gtest.h>

#include "bike/register.h"
#include "bike/zelvo_torvane.h"
#include "frontend/register.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "presentation/register.h"
#include "race/register.h"

namespace moto::race::test {
namespace {

TEST(CourseRace, DISABLED_Explore) {
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  RegisterRaceComponents(registry);
  RegisterPhysicsComponents(registry);
  bike::RegisterBikeComponents(registry);
  presentation::RegisterPresentationComponents(registry);
  WorldSettings settings;
  settings.contentDir = MOTO_CONTENT_DIR;
  World world(registry, settings);
  InstallPhysics(world);
  world.LoadSceneNow("DemoScene 1");
  for (int i = 0; i < 50 * 120; ++i) {
    world.Frame(0.02f);
    if (i % 250 == 0) {
      for (const char* name : {"ZelvoPolice Bike", "ZelvoPolice Bike (1)"}) {
        GameObject* o = world.Find(name);
        if (!o) continue;
        auto* b = o->GetComponent<bike::ZelvoTorvane>();
        Vector3 p = o->transform().position();
        std::printf("%6.1f %-22s pos %8.1f %6.1f %8.1f speed %5.1f lb %d motor %.2f steer %.2f\n", world.time().time(), name,
                    p.x, p.y, p.z, b->Speed, b->lb, b->motorInput, b->steerInput);
      }
    }
  }
}

}  // namespace
}  // namespace moto::race::test
