// moto ride: one bike on the flat test ground with a scripted rider, for tuning and checks.

#include <iostream>

#include "apps/moto/command.h"
#include "apps/moto/ride_job.h"
#include "presentation/register.h"

namespace moto::apps {

// The options are shared with the callback, which runs after this function has returned. Input
// names are checked against the list the ride itself uses, so a mistyped one is refused while
// parsing.
void AddRideCommand(CLI::App& app, CommonOptions& common) {
  auto options = std::make_shared<RideOptions>();
  auto* cmd = app.add_subcommand("ride", "ride one bike headless with a scripted rider and print speed, gear, rpm, roll");
  cmd->add_option("--input", options->input, "full-throttle, brake-test, reverse or slalom")
      ->check(CLI::IsMember(RideInputNames()));
  cmd->add_option("--seconds", options->seconds, "simulated seconds")->check(CLI::Range(0.1f, kMaxRideSeconds));
  cmd->add_option("--scene", options->scene, "scene to ride on");
  cmd->add_option("--seed", options->seed, "random seed");
  cmd->add_flag("--json", options->json, "one JSON object with the samples and figures");
  cmd->callback([&common, options] {
    RideOptions o = *options;
    // The presentation components are added through a hook, so the ride code needs no include of
    // that module.
    o.registerMoreComponents = presentation::RegisterPresentationComponents;
    // An empty content directory falls back to the game's default one.
    o.contentDir = common.Phone().contentDir.empty() ? game::DefaultContentDir() : common.Phone().contentDir;
    common.exitCode = RunRide(o, std::cout, std::cerr);
  });
}

}  // namespace moto::apps
