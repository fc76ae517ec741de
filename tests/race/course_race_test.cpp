/*
 * Runs the demo race for 120 simulated seconds, 6000 frames of 0.02 s, and prints the state of two
 * bikes for a person to read. It checks nothing, and the DISABLED_ prefix makes googletest skip it
 * unless disabled tests are asked for. Component types are registered and physics installed before
 * the scene loads.
 */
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
    const double now = world.time().time();
    // Every 25th frame is one line per half second, limited to the stretch between 12 and 40 s.
    if (now > 12 && now < 40 && i % 25 == 0) {
      GameObject* o = world.Find("ZelvoPolice Bike");
      auto* b = o->GetComponent<bike::ZelvoTorvane>();
      Vector3 p = o->transform().position();
      Vector3 vel = b->rigid->velocity();
      // In the bike's own axes x is the sideways speed, so a value away from 0 shows it sliding
      // across its heading.
      Vector3 local = o->transform().InverseTransformDirection(vel);
      std::printf("  t %5.1f pos %7.1f %5.1f %7.1f yaw %6.1f v %5.1f side %5.2f steer %5.2f angle %5.1f tgt %5.1f dist %5.1f lb %d\n", now, p.x, p.y, p.z,
                  o->transform().eulerAngles().y, b->Speed, local.x, b->steerInput, b->FrontWheelCollider->steerAngle,
                  b->_targetAngleAbsolute, b->distance, b->lb);
    }
    // A coarser line every 250 frames, or 5 s, covers the whole run from frame 0.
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
