/*
 * Checks and reads a JSON settings file into an OnlineSettings, all or nothing.
 */
#include "online/online_settings.h"

#include "platform/engine/settings_file.h"

namespace moto::online {

void LoadOnlineSettings(const std::filesystem::path& file, OnlineSettings& into) {
  const std::string name = file.string();
  const nlohmann::json j = ReadSettingsObject(file, "multiplayer settings");
  RequireKnownFields(j, name, {"applicationId", "nameServerHost"});
  // Filled as a copy: if the second key throws, `into` has not taken the first.
  OnlineSettings s = into;
  ReadSettingString(j, name, "applicationId", s.applicationId);
  ReadSettingString(j, name, "nameServerHost", s.nameServerHost);
  into = std::move(s);
}

}  // namespace moto::online
