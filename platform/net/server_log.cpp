#include "platform/net/server_log.h"

#include <cstdio>

#include "platform/net/wire_text.h"

namespace moto::net {

void ServerLog::Write(std::string line) {
  // Lines quote what peers and other servers sent; whatever slipped past the checks at the wire,
  // no line break or escape sequence of theirs reaches the log or a terminal.
  line = Escaped(line);
  std::lock_guard lock(mutex_);
  if (echo_) std::fprintf(stderr, "moto-server: %s\n", line.c_str());
  lines_.push_back(std::move(line));
  if (lines_.size() > kMaxLines) lines_.pop_front();
}

// Takes no lock here: Count locks the mutex, which is not recursive.
bool ServerLog::Contains(std::string_view needle) const { return Count(needle) > 0; }

std::size_t ServerLog::Count(std::string_view needle) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& l : lines_)
    if (l.find(needle) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> ServerLog::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void ServerLog::set_echo(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

}  // namespace moto::net
