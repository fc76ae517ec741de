#include "game/phone.h"

#include <cstdlib>

#include "platform/ads/ad_kit.h"

namespace moto::game {

std::unique_ptr<World> MakePhone(const ComponentRegistry& registry, const PhoneOptions& options) {
  WorldSettings settings;
  settings.contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  settings.prefsFile = options.prefsFile;
  settings.seed = options.seed;
  settings.name = options.name;
  settings.echoLog = options.echoLog;
  // The deployment's ad identifiers; a content folder without them gets a kit that loads nothing.
  ads::AdSettings adSettings;
  const auto adFile = settings.contentDir / "settings" / "ads.json";
  if (std::filesystem::exists(adFile)) ads::LoadAdSettings(adFile, adSettings);
  auto world = std::make_unique<World>(registry, std::move(settings));
  ads::AdKit::Install(*world, std::move(adSettings));
  return world;
}

std::filesystem::path DefaultContentDir() {
  if (const char* env = std::getenv("MOTO_CONTENT"); env && *env) return env;
  return MOTO_CONTENT_DIR;
}

}  // namespace moto::game
