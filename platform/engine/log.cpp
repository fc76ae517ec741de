/*
 * Stores each line in a capped queue and, while echo is on, mirrors it to stderr; searches see
 * only the lines the queue still holds.
 */
#include "log.h"

#include <cstdio>

namespace moto {

void Log::Write(LogLevel level, std::string_view text) {
  if (lines_.size() >= kMaxLines) lines_.pop_front();
  lines_.push_back({level, std::string(text)});
  if (echo_) {
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    // The length is passed separately because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%s%.*s\n", prefix_.c_str(), tag, static_cast<int>(text.size()), text.data());
  }
}

void Log::Announce(LogLevel level, std::string_view text) {
  Write(level, text);
  if (echo_) return;  // already on stderr
  const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
  std::fprintf(stderr, "%s%s%.*s\n", prefix_.c_str(), tag, static_cast<int>(text.size()), text.data());
}

bool Log::Contains(std::string_view needle) const { return Count(needle) > 0; }

// A line that contains the needle twice still counts once.
std::size_t Log::Count(std::string_view needle) const {
  std::size_t n = 0;
  for (const auto& line : lines_)
    if (line.text.find(needle) != std::string::npos) ++n;
  return n;
}

}  // namespace moto
