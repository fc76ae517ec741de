#include "online/online_settings.h"

#include <nlohmann/json.hpp>

#include "platform/engine/content_error.h"
#include "platform/engine/scene_loader.h"

namespace moto::online {
namespace {

void ReadString(const nlohmann::json& j, const std::string& file, const char* key, std::string& into) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (!it->is_string()) throw ContentError(file + ": field \"" + key + "\": expected a string");
  into = it->get<std::string>();
}

}  // namespace

void LoadOnlineSettings(const std::filesystem::path& file, OnlineSettings& into) {
  const std::string name = file.string();
  const nlohmann::json j = SceneLoader::ReadJsonFile(name);
  if (!j.is_object()) throw ContentError(name + ": expected an object of multiplayer settings");
  OnlineSettings s = into;
  ReadString(j, name, "applicationId", s.applicationId);
  ReadString(j, name, "nameServerHost", s.nameServerHost);
  into = std::move(s);
}

}  // namespace moto::online
