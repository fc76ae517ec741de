#pragma once

// How a job becomes a subcommand of moto: each job file adds its own subcommand, options and
// callback; main.cpp only lists them.

#include <CLI/CLI.hpp>

#include <string>

#include "game/phone.h"

namespace moto::apps {

/// For an option that names a file: an empty name would be taken for the option left out, and the
/// run would go on without the recording or picture it was asked for.
inline const CLI::Validator kFileName{
    [](std::string& name) { return name.empty() ? std::string("an empty name names no file") : std::string(); },
    "FILE"};

/// For --server: an empty address would be taken for the option left out, and the phones would
/// meet in a relay of their own instead of the server meant.
inline const CLI::Validator kServerAddress{
    [](std::string& address) { return address.empty() ? std::string("an empty address names no server") : std::string(); },
    "HOST:PORT"};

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
