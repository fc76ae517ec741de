/*
 * Holds UDP datagrams back and sends them on late, out of order or not at all. Start opens two
 * loopback sockets and the thread; after that the owner only swaps settings under the mutex. Loop
 * reads both sockets, gives each datagram a due time in a queue sorted by it, and sends whatever
 * is due.
 */
#include "platform/net/fault_shim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace moto::net {

namespace {

using Clock = std::chrono::steady_clock;

int BindLoopback(std::uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname then reports.
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (port) *port = ntohs(a.sin_port);
  return fd;
}

struct Held {
  bool toServer = false;
  std::vector<char> bytes;
};

}  // namespace

FaultShim::FaultShim(FaultSettings settings, ENetAddress server) : settings_(settings), server_(server) {}

// The join comes first because Loop polls and sends on both descriptors until it returns;
// datagrams still queued are dropped.
FaultShim::~FaultShim() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (front_ >= 0) ::close(front_);
  if (back_ >= 0) ::close(back_);
}

bool FaultShim::Start(std::string* error) {
  front_ = BindLoopback(&frontPort_);
  back_ = BindLoopback(nullptr);
  if (front_ < 0 || back_ < 0) {
    if (error) *error = "fault shim: cannot bind a loopback socket";
    return false;
  }
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void FaultShim::SetSettings(const FaultSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

FaultSettings FaultShim::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void FaultShim::Loop() {
  // Read once: a seed passed later to SetSettings has no effect.
  std::mt19937_64 rng(settings().seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::multimap<Clock::time_point, Held> queue;
  sockaddr_in client{};
  bool haveClient = false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = server_.host;  // ENet keeps it in network order
  // The port, unlike the host, is kept in host order by ENet.
  server.sin_port = htons(server_.port);
  std::vector<char> buf(65536);

  auto schedule = [&](bool toServer, const char* data, std::size_t n) {
    // A fresh copy per datagram: new settings apply to the next arrival, while queued datagrams
    // keep their due time.
    const FaultSettings s = settings();
    const FaultProfile& f = toServer ? s.toServer : s.toClient;
    // Loss toward the client is the receive hook's job, so it is not applied twice here.
    if (toServer && f.loss > 0 && unit(rng) < f.loss) return;
    double ms = f.delayMs;
    if (f.jitterMs > 0) ms += (unit(rng) * 2 - 1) * f.jitterMs;
    // With delay 100 and jitter 30 the wait is 70 to 130 ms, and a reordered datagram gets 20 + 50
    // more, so later ones can pass it.
    if (f.reorder > 0 && unit(rng) < f.reorder) ms += 20 + f.delayMs * 0.5;
    if (ms < 0) ms = 0;
    auto due = Clock::now() + std::chrono::microseconds(std::int64_t(ms * 1000));
    queue.emplace(due, Held{toServer, std::vector<char>(data, data + n)});
  };

  while (!stop_.load(std::memory_order_relaxed)) {
    // At most 5 ms, so that stop_ is noticed soon even when nothing arrives.
    int timeout = 5;
    if (!queue.empty()) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.begin()->first - Clock::now()).count();
      timeout = int(std::max<long long>(0, std::min<long long>(wait, 5)));
    }
    pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
    ::poll(fds, 2, timeout);
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(front_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) {
        // Replies go to whoever sent last, so there is room for one client; until it has sent
        // something, datagrams toward it are discarded.
        client = from;
        haveClient = true;
        schedule(true, buf.data(), std::size_t(n));
      }
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = ::recv(back_, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n > 0) schedule(false, buf.data(), std::size_t(n));
    }
    const auto now = Clock::now();
    while (!queue.empty() && queue.begin()->first <= now) {
      Held& h = queue.begin()->second;
      if (h.toServer)
        ::sendto(back_, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
      else if (haveClient)
        ::sendto(front_, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
      queue.erase(queue.begin());
    }
  }
}

}  // namespace moto::net
