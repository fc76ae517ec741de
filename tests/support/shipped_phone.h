#pragma once

// A phone as the game makes one, on the content the game ships with, and a whole headless race
// on it as `moto race` runs one.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "apps/moto/race_job.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace moto::test {

struct ShippedPhone {
  ShippedPhone() {
    game::RegisterGameComponents(registry);
    game::PhoneOptions options;
    options.contentDir = MOTO_CONTENT_DIR;
    world = game::MakePhone(registry, options);
  }
  ComponentRegistry registry;  // the world refers to it: made first, gone last
  std::unique_ptr<World> world;
};

/// A race of `level` in `mode` ("solo" or "ai") with `rider` ("autopilot" or "idle") on the
/// rider's bike, recorded into `record` unless it is empty.
inline apps::RaceReport RunShippedRace(int level, const char* mode, const char* rider, std::uint64_t seed = 1,
                                       const std::string& record = {}) {
  apps::RaceOptions options;
  options.level = level;
  options.mode = mode;
  options.rider = rider;
  options.seed = seed;
  options.record = record;
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  apps::RaceReport report;
  std::string error;
  EXPECT_TRUE(apps::RunRaceHeadless(options, phone, report, error, nullptr)) << error;
  return report;
}

}  // namespace moto::test
