#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/world.h"
#include "platform/net/fault_shim.h"

namespace moto::net {
class LocalRelay;
}

namespace moto::game {

struct PhoneOptions {
  std::filesystem::path contentDir;
  std::filesystem::path prefsFile;  ///< empty: preferences live in memory for this run only
  std::uint64_t seed = 1;
  std::string name;                 ///< log prefix when several phones share a terminal
  bool echoLog = false;
  /// False for a headless job that nobody watches (WorldSettings::presented).
  bool presented = true;
  /// The in-process relay that phones of one process share when no server address is set;
  /// null lets the phone start its own at its first login.
  net::LocalRelay* relay = nullptr;
  /// Multiplayer name server ("host" or "host:port"); empty takes content/settings/online.json.
  std::string serverAddress;
  /// Multiplayer application identifier; empty takes content/settings/online.json.
  std::string appId;
  /// Set when the preferences could not be saved as the phone ends (see WorldSettings).
  bool* prefsUnsavedAtExit = nullptr;
  /// Whether every scene of the build list must exist (see WorldSettings).
  bool requireBuildScenes = true;
  /// Losses and delays put on the phone's link to the server (none by default).
  net::FaultSettings faults;
  /// Where the collision trees of the courses' meshes are kept between runs (see
  /// PhysicsWorld::SetCollisionTreeFolder); empty builds them at every load.
  std::filesystem::path collisionTreeFolder;
};

/// One phone, assembled: a World with every platform slot filled.
std::unique_ptr<World> MakePhone(const ComponentRegistry& registry, const PhoneOptions& options);

/// The content folder: $MOTO_CONTENT when set, else the one this program was built with.
std::filesystem::path DefaultContentDir();

/// The folder for the collision trees the programs keep between runs: $MOTO_CACHE/collision-trees
/// when MOTO_CACHE is set (set and empty: none), else under $XDG_CACHE_HOME/moto or ~/.cache/moto;
/// empty when none of them is known.
std::filesystem::path DefaultCollisionTreeFolder();

}  // namespace moto::game
