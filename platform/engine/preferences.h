#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/log.h"

namespace moto {

/// The phone's persistent integer key-value store. Reads and writes are plain calls on the main
/// thread; the file on disk only catches up when the World flushes at the end of a frame (and at
/// exit), so a key written every frame with the same value costs a lookup and nothing more.
///
/// The file is replaced atomically, so a crash or a kill at any moment leaves either the old or
/// the new contents; several processes writing one file leave the last writer's. A file that cannot be read back is moved aside (never deleted) and the store
/// starts at defaults.
class Preferences {
 public:
  /// file empty: kept in memory only (nothing is ever written).
  Preferences(std::filesystem::path file, Log& log);
  ~Preferences();  // flushes pending changes
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  int GetInt(std::string_view key) const;        // 0 for a key never written
  void SetInt(std::string_view key, int value);  // visible to every later read at once
  bool dirty() const { return dirty_; }          // a change not yet on disk
  /// Writes atomically when dirty; the World calls it at the end of a frame and at exit. A failed
  /// write is logged and stays dirty, so the next flush tries again.
  void Flush();
  const std::filesystem::path& file() const { return file_; }
  /// Every key written, with its value (a recording keeps them to start its replay alike).
  const std::map<std::string, int, std::less<>>& values() const { return values_; }

  /// Version written into the file; a file of any other version is not ours to read.
  static constexpr int kFormatVersion = 1;
  /// A larger file is treated as damaged: set aside, and the store starts at defaults.
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

 private:
  void Load();
  void SetAside(std::string_view why);
  /// Empty on success, otherwise what went wrong (step and system error).
  std::string WriteFile(const std::string& bytes) const;

  std::filesystem::path file_;
  Log& log_;
  // std::less<> lets string_view keys find entries without building a std::string.
  std::map<std::string, int, std::less<>> values_;
  bool dirty_ = false;
  // Last failure reported, so a disk that stays broken is logged once rather than every frame.
  std::string write_error_;
};

}  // namespace moto
