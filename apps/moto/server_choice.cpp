/*
 * Picks the server address from the flag or from a small JSON file beside the preferences, and
 * replaces that file when asked to keep the choice.
 */
#include "apps/moto/server_choice.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/engine/content_error.h"
#include "platform/engine/settings_file.h"

namespace moto::apps {

std::filesystem::path KeptServerFile(const std::filesystem::path& prefsFile) {
  return prefsFile.empty() ? std::filesystem::path() : prefsFile.parent_path() / "server.json";
}

std::string ChooseServer(const std::filesystem::path& prefsFile, const std::string& flag, bool keep) {
  const std::filesystem::path file = KeptServerFile(prefsFile);
  // Keeping an empty flag also comes here: it stores an empty server, so later launches without a
  // flag get the empty string again.
  if (!flag.empty() || keep) {
    if (keep && !file.empty()) {
      std::error_code ec;
      if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
      // Written whole to a neighbour first, so a crash never leaves half a file.
      const std::filesystem::path part = file.string() + ".part";
      {
        // The inner block closes the stream, flushing it, before the rename puts the file in
        // place.
        std::ofstream out(part);
        out << nlohmann::json{{"server", flag}}.dump(1) << "\n";
        if (!out) throw ContentError(file.string() + ": cannot be written");
      }
      std::filesystem::rename(part, file, ec);
      if (ec) throw ContentError(file.string() + ": cannot be written (" + ec.message() + ")");
    }
    return flag;
  }
  std::string kept;
  if (!file.empty() && std::filesystem::exists(file)) ReadSettingString(ReadSettingsObject(file, "kept server"), file.string(), "server", kept);
  return kept;
}

}  // namespace moto::apps
