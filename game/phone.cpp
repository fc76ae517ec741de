#include "game/phone.h"

#include <cstdlib>

#include "online/online_settings.h"
#include "platform/engine/content_error.h"
#include "platform/ads/ad_kit.h"
#include "platform/net/network_client.h"
#include "platform/physics/physics_world.h"

namespace moto::game {

std::unique_ptr<World> MakePhone(const ComponentRegistry& registry, const PhoneOptions& options) {
  WorldSettings settings;
  settings.contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  settings.prefsFile = options.prefsFile;
  settings.requireBuildScenes = options.requireBuildScenes;
  settings.prefsUnsavedAtExit = options.prefsUnsavedAtExit;
  settings.seed = options.seed;
  settings.name = options.name;
  settings.echoLog = options.echoLog;
  settings.presented = options.presented;
  // The deployment's ad identifiers; a content folder without them gets a kit that loads nothing.
  ads::AdSettings adSettings;
  const auto adFile = settings.contentDir / "settings" / "ads.json";
  if (std::filesystem::exists(adFile)) ads::LoadAdSettings(adFile, adSettings);
  // The deployment's multiplayer identifier and name server; the program may override both.
  online::OnlineSettings online;
  const auto onlineFile = settings.contentDir / "settings" / "online.json";
  if (std::filesystem::exists(onlineFile)) online::LoadOnlineSettings(onlineFile, online);
  if (!options.appId.empty()) online.applicationId = options.appId;
  if (!options.serverAddress.empty()) online.nameServerHost = options.serverAddress;
  const std::filesystem::path buildFile = settings.contentDir / "build.json";
  auto world = std::make_unique<World>(registry, std::move(settings));
  // The online races are loaded by build position alone, when a room starts: a list without
  // them is found at start-up rather than then.
  if (options.requireBuildScenes && world->buildList().size() < 3)
    throw ContentError(buildFile.string() +
                       ": field \"scenes\": no scenes at build positions 1 (online race) and 2 (race against the computer)");
  InstallPhysics(*world).SetCollisionTreeFolder(options.collisionTreeFolder);
  ads::AdKit::Install(*world, std::move(adSettings));
  net::NetworkClientOptions netOptions;
  netOptions.relay = options.relay;
  netOptions.session.faults = options.faults;
  if (options.faults.Any()) {
    // Over a lossy link ENet's retries pause longer and longer: a handshake or a reliable message
    // may need several seconds, which is no sign of a server that went away.
    netOptions.session.timeoutMinMs = 15000;
    netOptions.session.timeoutMaxMs = 30000;
  }
  auto& client = net::NetworkClient::Install(*world, std::move(netOptions));
  // The lobby's login keeps these two as they are and sets the rest.
  client.settings.appId = online.applicationId;
  client.settings.serverAddress = online.nameServerHost;
  return world;
}

std::filesystem::path DefaultContentDir() {
  if (const char* env = std::getenv("MOTO_CONTENT"); env && *env) return env;
  return MOTO_CONTENT_DIR;
}

std::filesystem::path DefaultCollisionTreeFolder() {
  std::filesystem::path cache;
  if (const char* env = std::getenv("MOTO_CACHE")) {
    if (!*env) return {};
    cache = env;
  } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    cache = std::filesystem::path(xdg) / "moto";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    cache = std::filesystem::path(home) / ".cache" / "moto";
  } else {
    return {};
  }
  return cache / "collision-trees";
}

}  // namespace moto::game
