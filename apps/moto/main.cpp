// moto: the game's command-line runner. Each subcommand is a job that assembles its phones,
// runs them headless (or in a window) and reports what happened.

#include <iostream>

#include "apps/moto/command.h"
#include "platform/engine/content_error.h"

int main(int argc, char** argv) {
  CLI::App app{"moto: a police motorbike racing game, its race rules and its relay service"};
  app.set_version_flag("--version", std::string("moto ") + MOTO_VERSION);
  app.require_subcommand(1);
  moto::apps::CommonOptions common;
  app.add_option("--content", common.contentDir, "content folder (scenes, templates, build list)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--prefs", common.prefsFile, "preference file to load and save (default: kept in memory)");

  moto::apps::AddDemoCommand(app, common);
#ifdef MOTO_WITH_VIEWER
  moto::apps::AddPlayCommand(app, common);
#else
  // A build without the viewer says so, rather than not knowing the command.
  app.add_subcommand("play", "the game in a window: not in this build (MOTO_BUILD_VIEWER was off)")
      ->allow_extras()
      ->callback([&common] {
        std::cerr << "moto play: this moto was built without the viewer (configured with MOTO_BUILD_VIEWER off)\n";
        common.exitCode = 2;
      });
#endif
  moto::apps::AddRaceCommand(app, common);
  moto::apps::AddCheckScenesCommand(app, common);
  moto::apps::AddOnlineCommand(app, common);
  moto::apps::AddRideCommand(app, common);
  moto::apps::AddReplayCommand(app, common);

  try {
    CLI11_PARSE(app, argc, argv);
  } catch (const moto::ContentError& e) {
    // A bad scene or template file: the message names the file, the object and the field.
    std::cerr << "moto: " << e.what() << "\n";
    return 2;
  }
  if (common.prefsUnsaved) {
    // Told when the first save failed; the run's new values are lost, which the status says too.
    std::cerr << "moto: the preferences could not be saved; the values of this run are lost\n";
    if (common.exitCode == 0) common.exitCode = 3;
  }
  return common.exitCode;
}
