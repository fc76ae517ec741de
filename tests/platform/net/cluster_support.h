#pragma once

// A cluster on loopback for tests and benchmarks: a redis-server of its own (a free port, a
// temporary directory, nothing persisted) and moto-server processes that share it.

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace moto::net::clustertest {

/// A free port of the given socket type on loopback, as the system hands one out.
inline std::uint16_t FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

/// The redis-server on the PATH (or Debian's place for it), or empty.
inline std::string FindRedisServer() {
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    for (std::size_t from = 0; from <= p.size();) {
      std::size_t colon = p.find(':', from);
      if (colon == std::string::npos) colon = p.size();
      const auto candidate = std::filesystem::path(p.substr(from, colon - from)) / "redis-server";
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      from = colon + 1;
    }
  }
  return access("/usr/bin/redis-server", X_OK) == 0 ? "/usr/bin/redis-server" : "";
}

class Process {
 public:
  Process() = default;
  Process(const std::string& exe, const std::vector<std::string>& args, std::string logFile)
      : logFile_(std::move(logFile)) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::freopen(logFile_.c_str(), "w", stderr);
      if (out) dup2(fileno(stderr), STDOUT_FILENO);
      std::vector<std::string> copy = args;
      std::vector<char*> argv;
      std::string e = exe;
      argv.push_back(e.data());
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(e.c_str(), argv.data());
      _exit(127);
    }
  }
  Process(Process&& o) noexcept : pid_(o.pid_), logFile_(std::move(o.logFile_)) { o.pid_ = -1; }
  Process& operator=(Process&& o) noexcept {
    Stop(SIGKILL);
    pid_ = o.pid_;
    logFile_ = std::move(o.logFile_);
    o.pid_ = -1;
    return *this;
  }
  ~Process() { Stop(SIGTERM); }

  /// Sends the signal and waits for the process; returns its exit status (-1 for a signal).
  int Stop(int sig) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool running() const { return pid_ > 0; }
  /// The exit status once the process has ended by itself (-1 for a signal), else nothing.
  std::optional<int> Exited() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const {
    std::ifstream in(logFile_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  std::string logFile_;
};

/// A redis-server for one test: its own port and directory, no snapshots, no append log.
class RedisServer {
 public:
  RedisServer(const std::filesystem::path& dir, std::string password = "") : password_(std::move(password)) {
    exe_ = FindRedisServer();
    if (exe_.empty()) return;
    port_ = FreePort(SOCK_STREAM);
    std::vector<std::string> args = {"--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir", dir.string(),
                                     "--save", "", "--appendonly", "no", "--daemonize", "no"};
    if (!password_.empty()) args.insert(args.end(), {"--requirepass", password_});
    process_ = Process(exe_, args, (dir / "redis.log").string());
    // Ready once it answers a PING.
    for (int attempt = 0; attempt < 200 && !ready_; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      redisContext* c = redisConnect("127.0.0.1", port_);
      if (c && !c->err) {
        void* r = password_.empty() ? redisCommand(c, "PING") : redisCommand(c, "AUTH %s", password_.c_str());
        ready_ = r && static_cast<redisReply*>(r)->type != REDIS_REPLY_ERROR;
        if (r) freeReplyObject(r);
      }
      if (c) redisFree(c);
    }
  }
  bool found() const { return !exe_.empty(); }
  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  std::string Url() const {
    return "redis://" + (password_.empty() ? "" : ":" + password_ + "@") + "127.0.0.1:" + std::to_string(port_);
  }
  std::string Log() const { return process_.Log(); }

 private:
  std::string exe_;
  std::string password_;
  std::uint16_t port_ = 0;
  bool ready_ = false;
  Process process_;
};

}  // namespace moto::net::clustertest
