/*
 * Overlays a JSON object on advertising settings by editing a copy and moving it back only after
 * every present key has been read.
 */
#include "platform/ads/ad_settings.h"

#include "platform/engine/content_error.h"
#include "platform/engine/settings_file.h"

namespace moto::ads {

void LoadAdSettings(const std::filesystem::path& file, AdSettings& into) {
  const std::string name = file.string();
  const nlohmann::json j = ReadSettingsObject(file, "advertising settings");
  AdSettings s = into;
  ReadSettingString(j, name, "applicationId", s.applicationId);
  ReadSettingString(j, name, "bannerUnitId", s.bannerUnitId);
  ReadSettingString(j, name, "interstitialUnitId", s.interstitialUnitId);
  if (auto it = j.find("loadDelaySeconds"); it != j.end()) {
    // The type test comes first so that text never reaches the numeric read; 0 passes, while -0.5
    // or "2" throws with `into` still untouched.
    if (!it->is_number() || it->get<double>() < 0)
      throw ContentError(name + ": field \"loadDelaySeconds\": expected a number of seconds, 0 or more");
    s.loadDelaySeconds = it->get<float>();
  }
  into = std::move(s);
}

}  // namespace moto::ads
