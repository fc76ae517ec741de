#pragma once

// How a job becomes a subcommand of moto: each job file adds its own subcommand, options and
// callback; main.cpp only lists them.

#include <CLI/CLI.hpp>

#include <string>

#include "game/phone.h"

namespace moto::apps {

/// For an option that names something: an empty value would be taken for the option left out,
/// and the run would go on without the recording, picture, scene or server it was asked for.
inline CLI::Validator NotEmpty(const char* names, const char* kind) {
  return CLI::Validator(
      [message = std::string("an empty name names no ") + names](std::string& value) {
        return value.empty() ? message : std::string();
      },
      kind);
}
inline const CLI::Validator kFileName = NotEmpty("file", "FILE");
inline const CLI::Validator kSceneName = NotEmpty("scene", "SCENE");
inline const CLI::Validator kServerAddress = NotEmpty("server", "HOST:PORT");

/// Options every job shares, and the exit code its callback leaves.
struct CommonOptions {
  std::string contentDir;
  std::string prefsFile;
  int exitCode = 0;
  /// Set by a phone whose preferences could not be saved when it ended.
  bool prefsUnsaved = false;
  game::PhoneOptions Phone() {
    game::PhoneOptions p;
    p.contentDir = contentDir;
    p.prefsFile = prefsFile;
    p.prefsUnsavedAtExit = &prefsUnsaved;
    p.collisionTreeFolder = game::DefaultCollisionTreeFolder();
    return p;
  }
};

void AddDemoCommand(CLI::App& app, CommonOptions& common);
void AddPlayCommand(CLI::App& app, CommonOptions& common);
void AddRaceCommand(CLI::App& app, CommonOptions& common);
void AddCheckScenesCommand(CLI::App& app, CommonOptions& common);
void AddOnlineCommand(CLI::App& app, CommonOptions& common);
void AddRideCommand(CLI::App& app, CommonOptions& common);
void AddReplayCommand(CLI::App& app, CommonOptions& common);

}  // namespace moto::apps
