#include "platform/engine/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

namespace moto {
namespace {

using Values = std::map<std::string, int, std::less<>>;

// Enough to never run out in practice, small enough that the search cannot spin for long.
constexpr int kMaxSetAsideNames = 1000;

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted;
  quoted.reserve(path.native().size() + 2);
  quoted.append(1, '"').append(path.native()).append(1, '"');
  return quoted;
}

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Captures errno at the call, before anything else can overwrite it.
std::string SystemError(std::string_view step, const std::filesystem::path& path) {
  const int error = errno;
  return std::string(step) + " " + Quoted(path) + ": " + ErrnoText(error);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A rename is only durable once the folder entry itself reaches the disk.
std::string SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("open folder", folder);
  std::string error;
  if (::fsync(fd) != 0) error = SystemError("sync folder", folder);
  ::close(fd);
  return error;
}

// Empty when the whole file could be read; otherwise why not. `missing` is set when there is no
// file at all (not even its folder), which is simply a first launch.
std::string ReadAll(const std::filesystem::path& file, std::string& bytes, bool& missing) {
  missing = false;
  // Without waiting: a named pipe in the file's place would hold the game at its start until
  // something wrote to it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    return "could not be opened (" + ErrnoText(errno) + ")";
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::close(fd);
    return "is a named pipe, not a file";
  }
  char buffer[4096];
  std::string error;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      // A store of a few dozen keys is a few kilobytes: anything much larger is not one (a link
      // to a device that never ends, say) and is not read on.
      if (bytes.size() > Preferences::kMaxFileBytes) {
        error = "is larger than " + std::to_string(Preferences::kMaxFileBytes) + " bytes";
        break;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "could not be read (" + ErrnoText(errno) + ")";
      break;
    }
  }
  ::close(fd);
  return error;
}

// Empty when `doc` is a store file of this version with only 32-bit integer values; otherwise
// why it is not. Nothing is taken from a file that is wrong anywhere, so a damaged file never
// leaves the store half loaded.
std::string ParseValues(const nlohmann::json& doc, Values& out) {
  if (!doc.is_object()) return "is not a JSON object";
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer()) return "has no format version";
  if (*format != Preferences::kFormatVersion) return "has unknown format version " + format->dump();
  const auto ints = doc.find("ints");
  if (ints == doc.end() || !ints->is_object()) return "has no \"ints\" object";
  for (const auto& [key, value] : ints->items()) {
    const std::string name = nlohmann::json(key).dump();
    if (!value.is_number_integer()) return "holds a non-integer value for key " + name;
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
            : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                  value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!in_range) return "holds an out-of-range value for key " + name;
    out.emplace(key, static_cast<int>(value.get<std::int64_t>()));
  }
  return {};
}

// Moves `from` to `to` only if nothing is at `to` yet, so an earlier kept-aside file survives.
// Returns 0, or the errno of the failure (EEXIST when `to` is taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Some file systems cannot refuse to replace; a hard link can, and is just as atomic.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

Preferences::Preferences(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) { Load(); }

Preferences::~Preferences() { Flush(); }

int Preferences::GetInt(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void Preferences::SetInt(std::string_view key, int value) {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    if (it->second == value) return;
    it->second = value;
  } else {
    // Writing 0 to a key never written changes no read, so there is nothing to save.
    if (value == 0) return;
    values_.emplace(std::string(key), value);
  }
  if (!file_.empty()) dirty_ = true;
}

void Preferences::Flush() {
  if (!dirty_) return;
  std::string error;
  try {
    nlohmann::json doc = {{"format", kFormatVersion}, {"ints", values_}};
    error = WriteFile(doc.dump(2) + "\n");
  } catch (const nlohmann::json::exception& e) {
    // Only a key that is not valid UTF-8 gets here; the game's keys are plain literals.
    error = std::string("could not encode: ") + e.what();
  }
  if (error.empty()) {
    dirty_ = false;
    if (!write_error_.empty()) log_.Info("preferences saved to " + Quoted(file_) + " again");
    write_error_.clear();
    return;
  }
  // The first failure of a spell is told on the console too: otherwise the values are lost
  // without a word from a program nobody watches the log of.
  const std::string line = "could not save preferences to " + Quoted(file_) + " (" + error + "); will retry";
  if (write_error_.empty())
    log_.Announce(LogLevel::Error, line);
  else if (error != write_error_)
    log_.Error(line);
  write_error_ = std::move(error);
}

void Preferences::Load() {
  if (file_.empty()) return;
  std::string bytes;
  bool missing = false;
  if (std::string error = ReadAll(file_, bytes, missing); !error.empty()) {
    if (!missing) SetAside(error);  // a missing file is a first launch
    return;
  }
  const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    SetAside(bytes.empty() ? "is empty" : "is not valid JSON");
    return;
  }
  Values loaded;
  if (std::string why = ParseValues(doc, loaded); !why.empty()) {
    SetAside(why);
    return;
  }
  values_ = std::move(loaded);
}

void Preferences::SetAside(std::string_view why) {
  const std::string what = "preferences file " + Quoted(file_) + " " + std::string(why);
  int error = 0;
  for (int n = 1; n <= kMaxSetAsideNames; ++n) {
    std::filesystem::path aside = file_;
    aside += ".damaged-" + std::to_string(n);
    error = RenameNoReplace(file_, aside);
    if (error == EEXIST) continue;
    if (error != 0) break;
    SyncFolder(FolderOf(file_));  // best effort: the move already happened either way
    log_.Warning(what + "; moved it to " + Quoted(aside) + " and started from defaults");
    return;
  }
  const std::string reason = error == EEXIST ? "every kept-aside name is taken" : ErrnoText(error);
  log_.Error(what + "; could not move it aside (" + reason + "); started from defaults and the next save replaces it");
}

std::string Preferences::WriteFile(const std::string& bytes) const {
  const std::filesystem::path folder = FolderOf(file_);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a failure shows up in the open below

  // The temporary sits beside the file so the rename stays within one file system and is atomic.
  // Each writer has a temporary of its own: two processes sharing one would truncate and fill it
  // under each other, and one could publish the other's half-written file.
  std::filesystem::path temp = file_;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError("create", temp);

  std::string error;
  for (std::size_t done = 0; done < bytes.size() && error.empty();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n >= 0)
      done += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      error = SystemError("write", temp);
  }
  // The data must be on disk before the rename publishes it, or a power cut could leave the
  // new name pointing at an empty file.
  if (error.empty() && ::fsync(fd) != 0) error = SystemError("sync", temp);
  if (::close(fd) != 0 && error.empty()) error = SystemError("close", temp);
  if (error.empty() && ::rename(temp.c_str(), file_.c_str()) != 0) error = SystemError("rename onto", file_);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  return SyncFolder(folder);
}

}  // namespace moto
