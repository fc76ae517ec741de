#pragma once

// Which relay service the window's lobby logs in to. A player who plays with friends on a server
// keeps its address in a small settings file beside the stored preferences, so the next launch
// goes there without the flag.

#include <filesystem>
#include <string>

namespace moto::apps {

/// The settings file that keeps the server: "server.json" beside the preferences file.
std::filesystem::path KeptServerFile(const std::filesystem::path& prefsFile);

/// The server the lobby uses: `flag` when given (and written to the file when `keep`), else the
/// file's "server" (none: empty, the in-process relay). Throws ContentError naming the file when
/// it cannot be read or written.
std::string ChooseServer(const std::filesystem::path& prefsFile, const std::string& flag, bool keep);

}  // namespace moto::apps
