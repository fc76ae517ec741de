#include "platform/ads/ad_settings.h"

#include <nlohmann/json.hpp>

#include "platform/engine/content_error.h"
#include "platform/engine/scene_loader.h"

namespace moto::ads {
namespace {

void ReadString(const nlohmann::json& j, const std::string& file, const char* key, std::string& into) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_string()) throw ContentError(file + ": field \"" + key + "\": expected a string");
  into = it->get<std::string>();
}

}  // namespace

void LoadAdSettings(const std::filesystem::path& file, AdSettings& into) {
  const std::string name = file.string();
  const nlohmann::json j = SceneLoader::ReadJsonFile(name);
  if (!j.is_object()) throw ContentError(name + ": expected an object of advertising settings");
  AdSettings s = into;
  ReadString(j, name, "applicationId", s.applicationId);
  ReadString(j, name, "bannerUnitId", s.bannerUnitId);
  ReadString(j, name, "interstitialUnitId", s.interstitialUnitId);
  if (auto it = j.find("loadDelaySeconds"); it != j.end()) {
    if (!it->is_number() || it->get<double>() < 0)
      throw ContentError(name + ": field \"loadDelaySeconds\": expected a number of seconds, 0 or more");
    s.loadDelaySeconds = it->get<float>();
  }
  into = std::move(s);
}

}  // namespace moto::ads
