#pragma once

// The deployment's multiplayer settings: which application the phones speak as and where the
// name server is. They are not the game's to decide, so they live in a settings file
// (content/settings/online.json) that a deployment replaces, or come from the program.

#include <filesystem>
#include <string>

namespace moto::online {

struct OnlineSettings {
  /// Multiplayer application identifier (a 36-character GUID) the server must serve.
  std::string applicationId;
  /// Name server host, "host" or "host:port"; empty meets the other phones of this process on
  /// an in-process relay.
  std::string nameServerHost;
};

/// Reads settings from a JSON object file over `into`; keys missing from the file keep their
/// values. Throws ContentError naming the file and the key when the file is unreadable or a
/// value has the wrong type.
void LoadOnlineSettings(const std::filesystem::path& file, OnlineSettings& into);

}  // namespace moto::online
