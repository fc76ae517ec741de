#include "game/phone.h"

#include <cstdlib>

namespace moto::game {

std::unique_ptr<World> MakePhone(const ComponentRegistry& registry, const PhoneOptions& options) {
  WorldSettings settings;
  settings.contentDir = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
  settings.prefsFile = options.prefsFile;
  settings.seed = options.seed;
  settings.name = options.name;
  settings.echoLog = options.echoLog;
  return std::make_unique<World>(registry, std::move(settings));
}

std::filesystem::path DefaultContentDir() {
  if (const char* env = std::getenv("MOTO_CONTENT"); env && *env) return env;
  return MOTO_CONTENT_DIR;
}

}  // namespace moto::game
