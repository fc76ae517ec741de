#pragma once

// The room directory that the relay servers of one cluster share in Redis. Each server writes one
// entry of its own (its rooms, its online counts), renewed with an expiry so that a dead server's
// rooms vanish by themselves, and reads everybody's entries back a few times a second. Room names
// are reserved with one key per name, so that they stay unique within a lobby across servers.
//
// All Redis I/O runs on the directory's own thread; the relay hands it snapshots and takes its
// answers between service passes, so no relayed message ever waits for Redis.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/protocol.h"

struct redisContext;

namespace moto::net {

/// Where the directory lives: "redis://[[user]:password@]host[:port][/db]".
struct RedisUrl {
  std::string host;
  int port = 6379;
  std::string user;
  std::string password;
  int db = 0;
  /// The URL without its secret, for log lines: "redis://host:port/db", a password shown as ***.
  std::string Redacted() const;
};
/// On failure returns false and says why in `error`, without repeating the password.
bool ParseRedisUrl(const std::string& text, RedisUrl& out, std::string* error);

/// One room as the directory holds it.
struct DirectoryRoom {
  std::string lobby;        ///< application identifier, version and region, as the relay keys lobbies
  RoomInfo info;            ///< playerCount counts active players
  std::int64_t slots = 0;   ///< players holding a place, inactive ones included
  std::int64_t order = 0;   ///< when the room was made, ms since the epoch (join random takes the oldest)
  std::string server;       ///< address of the server the room lives on, "host:port"
  bool operator==(const DirectoryRoom&) const = default;
};

/// What one server publishes about itself.
struct ServerEntry {
  std::string address;                           ///< "host:port" phones are handed over to
  std::vector<DirectoryRoom> rooms;              ///< every live room, listed or not
  std::map<std::string, std::int64_t> online;    ///< connected players per application
};

/// Bounds applied to what other servers wrote: the directory is outside input.
struct DirectoryLimits {
  std::size_t maxEntryBytes = 4 << 20;
  std::size_t maxRoomsPerServer = 10000;
  std::size_t maxRoomNameBytes = 64;
  std::size_t maxLobbyBytes = 256;
  std::size_t maxAddressBytes = 255;
  std::int64_t maxPlayersPerRoom = 4095;
};

std::string EncodeEntry(const ServerEntry& entry);
/// Reads an entry another server wrote; refuses the whole entry when any part of it is out of
/// shape or bounds (the reason in `error`).
std::optional<ServerEntry> DecodeEntry(const std::string& text, const DirectoryLimits& limits, std::string* error);

/// The other servers' entries as last read, and whether Redis answered.
struct DirectoryView {
  std::vector<DirectoryRoom> rooms;
  std::map<std::string, std::int64_t> online;  ///< summed over the other live servers
  bool reachable = false;
};

/// A directory entry left out because it did not validate.
struct RejectedEntry {
  std::string server;  ///< the server whose entry it is, as its key names it
  std::string reason;
  /// The log line that tells it.
  std::string Line() const;
  bool operator==(const RejectedEntry&) const = default;
};

/// One synchronous connection to the directory. The directory's thread drives it; the benchmark
/// uses it directly.
class RedisDirectoryClient {
 public:
  RedisDirectoryClient(RedisUrl url, std::string self, int ttlMs, DirectoryLimits limits = {});
  ~RedisDirectoryClient();
  RedisDirectoryClient(const RedisDirectoryClient&) = delete;
  RedisDirectoryClient& operator=(const RedisDirectoryClient&) = delete;

  bool Connect(std::string* error);
  bool connected() const { return ctx_ != nullptr; }
  /// Writes this server's entry and renews the names of its rooms, in one pipelined exchange.
  bool Write(const ServerEntry& entry, std::string* error);
  /// Reads every other live server's entry; forgets servers whose entries expired. Entries that do
  /// not validate are left out, their reasons added to `rejected`.
  bool Read(DirectoryView& out, std::vector<RejectedEntry>& rejected, std::string* error);
  /// Takes the name for this server unless another one holds it.
  bool Reserve(const std::string& lobby, const std::string& name, bool& granted, std::string* error);
  bool Release(const std::string& lobby, const std::string& name, std::string* error);
  /// Takes this server's entry and room names out at once (a clean stop), so that the others need
  /// not wait for them to expire.
  void Withdraw(const ServerEntry& last);

  static std::string NameKey(const std::string& lobby, const std::string& name);
  static std::string EntryKey(const std::string& server);

 private:
  void Close();
  RedisUrl url_;
  std::string self_;
  int ttlMs_;
  DirectoryLimits limits_;
  redisContext* ctx_ = nullptr;
};

struct ClusterSettings {
  RedisUrl url;
  std::string self;       ///< this server's address as phones reach it, "host:port"
  int renewMs = 500;      ///< how often the entry is written and the others read, ms
  int ttlMs = 3000;       ///< how long an entry outlives its last renewal, ms
  DirectoryLimits limits;
};

struct DirectoryStats {
  std::atomic<std::uint64_t> writes{0};  ///< entries written
  std::atomic<std::uint64_t> reads{0};   ///< directory reads
  std::atomic<std::uint64_t> failures{0};
};

/// The directory's thread and its mailbox with the relay.
class ClusterDirectory {
 public:
  explicit ClusterDirectory(ClusterSettings settings);
  ~ClusterDirectory();
  ClusterDirectory(const ClusterDirectory&) = delete;
  ClusterDirectory& operator=(const ClusterDirectory&) = delete;

  void Start();

  // ---- the relay's side (its own thread) ----
  /// The latest snapshot of this server; the thread writes whichever is newest at its next turn.
  void Publish(ServerEntry entry);
  /// Asks for a room name; the answer comes back through Take with the same ticket.
  void Reserve(std::uint64_t ticket, std::string lobby, std::string name);
  void Release(std::string lobby, std::string name);

  struct Answer {
    std::uint64_t ticket = 0;
    bool granted = false;
    std::string error;  ///< set when the directory could not be asked
  };
  struct Mail {
    std::vector<Answer> answers;
    std::optional<DirectoryView> view;
    std::vector<std::string> logLines;
  };
  /// What the thread produced since the last call; never waits for Redis.
  Mail Take();

  const DirectoryStats& stats() const { return stats_; }
  const ClusterSettings& settings() const { return settings_; }

 private:
  struct Request {
    enum Kind { Reserve, Release } kind;
    std::uint64_t ticket = 0;
    std::string lobby, name;
  };
  /// What one turn of the thread has to do, taken under the lock.
  struct Work {
    std::vector<Request> requests;
    std::optional<ServerEntry> entry;  ///< set when the turn renews the entry and reads the others
    bool renew = false;
    bool stop = false;  ///< the directory is being closed: nothing more is done
  };
  /// What one turn produced, handed back under the lock.
  struct Result {
    std::vector<Answer> answers;
    std::optional<DirectoryView> view;
    std::vector<RejectedEntry> rejected;
  };
  void Run();
  Work TakeWork();
  void Reconnect(RedisDirectoryClient& client);
  std::vector<Answer> AnswerRequests(RedisDirectoryClient& client, const std::vector<Request>& requests);
  DirectoryView RenewAndRead(RedisDirectoryClient& client, const std::optional<ServerEntry>& entry,
                             std::vector<RejectedEntry>& rejected);
  void PostMail(Result result);
  void Failed(const std::string& why);
  void Note(std::string line);

  ClusterSettings settings_;
  DirectoryStats stats_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::optional<ServerEntry> toWrite_;
  std::vector<Request> requests_;
  Mail mail_;
  std::thread thread_;
  // The thread's own: when its next turn is due, and what it last told (a lasting outage, or the
  // same bad entry read every turn, is told once).
  std::chrono::steady_clock::time_point nextTurn_{};
  std::chrono::steady_clock::time_point nextConnect_{};
  std::string lastError_;
  std::map<std::string, std::string> lastRejected_;  // by server: the reason last told
};

}  // namespace moto::net
