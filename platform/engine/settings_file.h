#pragma once

// Small deployment settings files (JSON objects of named values): every reader reports a bad
// file the same way, naming the file and the field.

#include <filesystem>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace moto {

/// The file's JSON object; throws ContentError naming the file when it is not one.
nlohmann::json ReadSettingsObject(const std::filesystem::path& file, const std::string& what);
/// Throws ContentError naming the first field of `settings` that is not in `known`: a misspelt
/// key would otherwise leave its default in place without a word.
void RequireKnownFields(const nlohmann::json& settings, const std::string& file, std::initializer_list<const char*> known);
/// Sets `into` from the text field `key` when present; throws ContentError when it is not text.
void ReadSettingString(const nlohmann::json& settings, const std::string& file, const char* key, std::string& into);

}  // namespace moto
