/*
 * Overlays advertising settings from a JSON file on the values the caller already holds. All
 * checks run on a copy, which replaces the caller's settings only at the end.
 */
#include "platform/ads/ad_settings.h"

#include <limits>

#include "platform/engine/content_error.h"
#include "platform/engine/settings_file.h"

namespace moto::ads {

void LoadAdSettings(const std::filesystem::path& file, AdSettings& into) {
  const std::string name = file.string();
  const nlohmann::json j = ReadSettingsObject(file, "advertising settings");
  RequireKnownFields(j, name, {"applicationId", "bannerUnitId", "interstitialUnitId", "loadDelaySeconds"});
  // A throw further down leaves `into` as it was, with no half-read mix.
  AdSettings s = into;
  ReadSettingString(j, name, "applicationId", s.applicationId);
  ReadSettingString(j, name, "bannerUnitId", s.bannerUnitId);
  ReadSettingString(j, name, "interstitialUnitId", s.interstitialUnitId);
  // The range is tested as a double before narrowing: 0 passes, -1 and 1e39 throw, and a missing
  // key keeps the current delay.
  if (auto it = j.find("loadDelaySeconds"); it != j.end()) {
    // Read into a float: a value beyond one would become infinite, a banner that never loads.
    if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= std::numeric_limits<float>::max()))
      throw ContentError(name + ": field \"loadDelaySeconds\": expected a number of seconds, 0 or more");
    s.loadDelaySeconds = it->get<float>();
  }
  into = std::move(s);
}

}  // namespace moto::ads
