#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace moto::net {

/// The relay server's log. The server may run on its own thread while a test reads the lines, so
/// the lines are guarded; the server never touches any World.
class ServerLog {
 public:
  explicit ServerLog(bool echo = false) : echo_(echo) {}

  void Write(std::string line);
  bool Contains(std::string_view needle) const;
  std::size_t Count(std::string_view needle) const;
  std::vector<std::string> Lines() const;
  void set_echo(bool echo);

  static constexpr std::size_t kMaxLines = 20000;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  bool echo_ = false;
};

}  // namespace moto::net
