#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace moto {

enum class LogLevel { Info, Warning, Error };

/// One phone's log. Lines are kept (up to a cap, oldest dropped first) so tests and tools can read
/// what happened; echo mirrors them to stderr for programs run by a person.
class Log {
 public:
  struct Line {
    LogLevel level = LogLevel::Info;
    std::string text;
  };

  explicit Log(std::string prefix = {}, bool echo = false) : prefix_(std::move(prefix)), echo_(echo) {}

  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);
  /// A line the person running the program must see: kept like any other, and written to stderr
  /// even when the log is not echoed.
  void Announce(LogLevel level, std::string_view text);

  const std::deque<Line>& lines() const { return lines_; }
  /// True when some kept line contains `needle`.
  bool Contains(std::string_view needle) const;
  /// How many kept lines contain `needle`.
  std::size_t Count(std::string_view needle) const;
  void Clear() { lines_.clear(); }

  void set_echo(bool echo) { echo_ = echo; }
  void set_prefix(std::string prefix) { prefix_ = std::move(prefix); }
  /// Most lines kept; a long race must not grow the log without bound.
  static constexpr std::size_t kMaxLines = 10000;

 private:
  std::string prefix_;
  bool echo_ = false;
  std::deque<Line> lines_;
};

}  // namespace moto
