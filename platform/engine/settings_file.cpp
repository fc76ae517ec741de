/*
 * Loads small JSON settings files in steps: read the object, reject keys outside the caller's
 * list, then copy single text fields over the defaults the caller has already set.
 */
#include "platform/engine/settings_file.h"

#include "platform/engine/content_error.h"
#include "platform/engine/scene_loader.h"

namespace moto {

nlohmann::json ReadSettingsObject(const std::filesystem::path& file, const std::string& what) {
  nlohmann::json j = SceneLoader::ReadJsonFile(file.string());
  if (!j.is_object()) throw ContentError(file.string() + ": expected an object of " + what);
  return j;
}

void RequireKnownFields(const nlohmann::json& settings, const std::string& file, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : settings.items()) {
    bool listed = false;
    for (const char* k : known) listed = listed || key == k;
    if (!listed) throw ContentError(file + ": field " + nlohmann::json(key).dump() + " is not a setting");
  }
}

void ReadSettingString(const nlohmann::json& settings, const std::string& file, const char* key, std::string& into) {
  auto it = settings.find(key);
  // A missing key leaves the caller's default in place; a key holding null is present, so it fails
  // the string check below.
  if (it == settings.end()) return;
  if (!it->is_string()) throw ContentError(file + ": field \"" + key + "\": expected a string");
  into = it->get<std::string>();
}

}  // namespace moto
