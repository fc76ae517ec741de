/*
 * Keeps this server's entry and room names in Redis under expiring keys, and gathers what the
 * other servers wrote there. Callers of ClusterDirectory touch only a mailbox guarded by one
 * mutex: snapshots and requests go in, and answers, views and log lines come out through Take. A
 * background thread loops over turns: it collects its work under the lock, does the Redis
 * exchanges through a RedisDirectoryClient with the lock released, then posts the results under
 * the lock again. An exchange that breaks closes the client's connection, and a later turn opens a
 * new one. Queued work waits until Start has been called; destruction stops the thread, which
 * withdraws the last snapshot first.
 */
#include "platform/net/cluster_directory.h"

#include <hiredis/hiredis.h>
#include <pthread.h>

#include <csignal>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/net/room_listing.h"
#include "platform/net/wire_text.h"

namespace moto::net {

namespace {

using Clock = std::chrono::steady_clock;

// A set of server addresses. Members of a set do not expire one by one, so an address can outlive
// its entry until Read removes it.
constexpr const char* kServersKey = "moto:servers";

// The whole text has to be a number: "80x" fails because parsing stops before the x, and empty
// text fails too. On failure out is left as it was, so a caller's default survives.
bool ParseInt(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

/// Owns one reply; hiredis hands out null on a broken connection.
struct Reply {
  redisReply* r = nullptr;
  explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
  ~Reply() {
    if (r) freeReplyObject(r);
  }
  // A copy would free the same reply twice. Command can still return one by value, because the
  // returned temporary is built directly in the caller's object.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  // A nil reply counts as ok; only a missing reply or an error does not.
  bool ok() const { return r && r->type != REDIS_REPLY_ERROR; }
  std::string text() const { return r && r->str ? std::string(r->str, r->len) : std::string(); }
};

// The pointers borrow from args, which must outlive their use. Lengths travel separately, so a
// value may hold spaces or zero bytes.
std::vector<const char*> Argv(const std::vector<std::string>& args, std::vector<std::size_t>& lens) {
  std::vector<const char*> argv;
  lens.clear();
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  return argv;
}

// Only queues the command in the context's output buffer. Each call must be matched by one
// redisGetReply, or later commands would be handed the wrong answers.
void Append(redisContext* c, const std::vector<std::string>& args) {
  std::vector<std::size_t> lens;
  auto argv = Argv(args, lens);
  redisAppendCommandArgv(c, int(argv.size()), argv.data(), lens.data());
}

// Sends and waits for the answer. No appended command may still have an unread reply here, since
// replies come back in the order of sending.
Reply Command(redisContext* c, const std::vector<std::string>& args) {
  std::vector<std::size_t> lens;
  auto argv = Argv(args, lens);
  return Reply(redisCommandArgv(c, int(argv.size()), argv.data(), lens.data()));
}

// A name is renewed only while it is still this server's (or lapsed, as after a Redis restart),
// and released only by its holder: another server's name is never touched.
// One script call renews a batch of names, so that a turn costs a few commands however many rooms
// the server holds.
constexpr const char* kRenewScript =
    "for _, k in ipairs(KEYS) do local v = redis.call('GET', k) "
    "if v == false or v == ARGV[1] then redis.call('SET', k, ARGV[1], 'PX', ARGV[2]) end end "
    "return 0";
constexpr std::size_t kRenewBatch = 500;
// The check and the deletion run as one step in Redis. Done as two commands, the name could lapse
// in between and be taken by another server, whose key would then be deleted.
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

}  // namespace

// ---- the URL ----

std::string RedisUrl::Redacted() const {
  std::string s = "redis://";
  if (!user.empty() || !password.empty()) s += user + (password.empty() ? "" : ":***") + "@";
  return s + host + ":" + std::to_string(port) + "/" + std::to_string(db);
}

bool ParseRedisUrl(const std::string& text, RedisUrl& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cluster URL: " + why + " (expected redis://[[user]:password@]host[:port][/db])";
    return false;
  };
  constexpr std::string_view scheme = "redis://";
  if (text.compare(0, scheme.size(), scheme) != 0) return fail("not a redis:// URL");
  std::string rest = text.substr(scheme.size());
  RedisUrl u;
  // The last @ ends the credentials and the first colon splits them, so a password may itself hold
  // @, : or /. It is taken literally, with no percent decoding.
  if (auto at = rest.rfind('@'); at != std::string::npos) {
    const std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (auto colon = cred.find(':'); colon != std::string::npos) {
      u.user = cred.substr(0, colon);
      u.password = cred.substr(colon + 1);
    } else {
      u.password = cred;  // "redis://secret@host": a password without a user
    }
  }
  if (auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    // A trailing slash with nothing after it keeps database 0.
    if (!db.empty() && !ParseInt(db, 0, 65535, u.db)) return fail("bad database number");
  }
  if (auto colon = rest.rfind(':'); colon != std::string::npos) {
    if (!ParseInt(std::string_view(rest).substr(colon + 1), 1, 65535, u.port)) return fail("bad port");
    rest = rest.substr(0, colon);
  }
  if (rest.empty()) return fail("no host");
  u.host = rest;
  out = std::move(u);
  return true;
}

// ---- entries ----

std::string EncodeEntry(const ServerEntry& e) {
  // A room's server and its removedFromList flag are not written; DecodeEntry works both out again
  // on the reading side.
  nlohmann::json rooms = nlohmann::json::array();
  for (const auto& r : e.rooms)
    rooms.push_back({{"lobby", r.lobby},
                     {"name", r.info.name},
                     {"open", r.info.isOpen},
                     {"visible", r.info.isVisible},
                     {"players", r.info.playerCount},
                     {"slots", r.slots},
                     {"max", r.info.maxPlayers},
                     {"order", r.order}});
  nlohmann::json j = {{"address", e.address}, {"online", e.online}, {"rooms", std::move(rooms)}};
  // The names were checked as they came in; should one still not be UTF-8, it is written with a
  // replacement character rather than ending the directory's thread.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ServerEntry> DecodeEntry(const std::string& text, const DirectoryLimits& limits, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ServerEntry> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The size is checked before parsing, so an oversized text never costs a parse.
  if (text.size() > limits.maxEntryBytes) return fail("entry of " + std::to_string(text.size()) + " bytes");
  // With exceptions turned off, malformed text yields a discarded value, which the next line
  // tests.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("entry is not a JSON object");
  // The text is copied out before its length is judged, so out may hold an overlong value when
  // this returns false. The room error below cuts the name for that reason.
  auto str = [&](const nlohmann::json& o, const char* k, std::size_t max, std::string& out) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return out.size() <= max;
  };
  // A fraction such as 3.0 is refused, as it is not stored as an integer. An unsigned value beyond
  // the signed range turns negative on conversion and so falls below the lower bounds used here.
  auto num = [&](const nlohmann::json& o, const char* k, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return out >= lo && out <= hi;
  };
  auto flag = [&](const nlohmann::json& o, const char* k, bool& out) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  ServerEntry e;
  if (!str(j, "address", limits.maxAddressBytes, e.address) || e.address.empty() || !NameProblem(e.address).empty())
    return fail("field \"address\" missing or too long");
  auto online = j.find("online");
  if (online == j.end() || !online->is_object()) return fail("field \"online\" is not an object");
  for (auto& [app, n] : online->items()) {
    // The cap of 1000000 per application also keeps the sums that Read makes over all servers far
    // from overflow.
    if (app.size() > limits.maxLobbyBytes || !n.is_number_integer() || n.get<std::int64_t>() < 0 ||
        n.get<std::int64_t>() > 1000000)
      return fail("field \"online\" has a bad count");
    e.online[app] = n.get<std::int64_t>();
  }
  auto rooms = j.find("rooms");
  if (rooms == j.end() || !rooms->is_array()) return fail("field \"rooms\" is not an array");
  if (rooms->size() > limits.maxRoomsPerServer) return fail("field \"rooms\" lists too many rooms");
  for (const auto& r : *rooms) {
    if (!r.is_object()) return fail("a room is not an object");
    DirectoryRoom d;
    d.server = e.address;
    const std::int64_t cap = limits.maxPlayersPerRoom;
    // The order of these tests matters, because each count bounds the next: max is read first,
    // then players up to max, then slots between players and max. With max 8 and players 5, slots
    // must lie from 5 to 8.
    if (!str(r, "lobby", limits.maxLobbyBytes, d.lobby) || !str(r, "name", limits.maxRoomNameBytes, d.info.name) ||
        d.info.name.empty() || !flag(r, "open", d.info.isOpen) || !flag(r, "visible", d.info.isVisible) ||
        !num(r, "max", 1, cap, d.info.maxPlayers) || !num(r, "players", 0, d.info.maxPlayers, d.info.playerCount) ||
        !num(r, "slots", d.info.playerCount, d.info.maxPlayers, d.slots) ||
        !num(r, "order", 0, std::numeric_limits<std::int64_t>::max(), d.order) || !NameProblem(d.info.name).empty())
      return fail("room " + Quoted(d.info.name.substr(0, limits.maxRoomNameBytes)) + " has a missing or bad field");
    // Worked out from the checked fields, so listing follows this server's own rule whatever the
    // entry said.
    d.info.removedFromList = !IsListable(d.info.isOpen, d.info.isVisible, d.info.playerCount, d.slots, d.info.maxPlayers);
    e.rooms.push_back(std::move(d));
  }
  return e;
}

// ---- one connection ----

RedisDirectoryClient::RedisDirectoryClient(RedisUrl url, std::string self, int ttlMs, DirectoryLimits limits)
    : url_(std::move(url)), self_(std::move(self)), ttlMs_(ttlMs), limits_(limits) {}

RedisDirectoryClient::~RedisDirectoryClient() { Close(); }

// Clearing the pointer makes connected() false and a second call harmless. Replies not yet read
// are dropped with the connection.
void RedisDirectoryClient::Close() {
  if (ctx_) redisFree(ctx_);
  ctx_ = nullptr;
}

// Lobby "a:b" with name "c" gives "moto:name:3:a:b:c", while lobby "a" with name "b:c" gives
// "moto:name:1:a:b:c".
std::string RedisDirectoryClient::NameKey(const std::string& lobby, const std::string& name) {
  // The lobby's length goes first, so that no lobby and name can pass for another pair.
  return "moto:name:" + std::to_string(lobby.size()) + ":" + lobby + ":" + name;
}
std::string RedisDirectoryClient::EntryKey(const std::string& server) { return "moto:server:" + server; }

// Works on a local context and stores it in ctx_ only after login and database selection succeed,
// so connected() means ready for commands.
bool RedisDirectoryClient::Connect(std::string* error) {
  Close();
  // One second, for connecting and then for each wait on the socket, so a silent Redis cannot hold
  // the thread for ever.
  const timeval tv{1, 0};
  redisContext* c = redisConnectWithTimeout(url_.host.c_str(), url_.port, tv);
  // The reason arrives as a string of its own, because errstr lives inside the context that is
  // freed here.
  auto fail = [&](const std::string& why) {
    if (error) *error = "directory " + url_.Redacted() + ": " + why;
    if (c) redisFree(c);
    return false;
  };
  if (!c) return fail("cannot allocate a connection");
  if (c->err) return fail(c->errstr);
  redisSetTimeout(c, tv);
  // AUTH takes the password alone or a user and password. A URL with a user but no password sends
  // no login.
  if (!url_.password.empty()) {
    std::vector<std::string> auth = {"AUTH"};
    if (!url_.user.empty()) auth.push_back(url_.user);
    auth.push_back(url_.password);
    Reply r = Command(c, auth);
    // The server's answer may quote the command; only its kind is reported.
    if (!r.ok()) return fail("authentication refused");
  }
  // A new connection already uses database 0, so SELECT is needed only for another one.
  if (url_.db != 0) {
    Reply r = Command(c, {"SELECT", std::to_string(url_.db)});
    if (!r.ok()) return fail("cannot select database " + std::to_string(url_.db));
  }
  ctx_ = c;
  return true;
}

bool RedisDirectoryClient::Write(const ServerEntry& entry, std::string* error) {
  // Returning false with error untouched means there was no connection to use. The directory's
  // thread relies on this to avoid reporting the same outage again.
  if (!ctx_) return false;
  const std::string ttl = std::to_string(ttlMs_);
  Append(ctx_, {"SET", EntryKey(self_), EncodeEntry(entry), "PX", ttl});
  // Repeated on every write, because another server's Read may have removed this address while the
  // entry had lapsed.
  Append(ctx_, {"SADD", kServersKey, self_});
  std::size_t expected = 2;
  // 1200 rooms make three scripts of 500, 500 and 200 names, so five replies are expected in all.
  // Without rooms no script is sent.
  for (std::size_t from = 0; from < entry.rooms.size(); from += kRenewBatch) {
    const std::size_t to = std::min(entry.rooms.size(), from + kRenewBatch);
    std::vector<std::string> eval = {"EVAL", kRenewScript, std::to_string(to - from)};
    for (std::size_t i = from; i < to; ++i) eval.push_back(NameKey(entry.rooms[i].lobby, entry.rooms[i].info.name));
    eval.push_back(self_);
    eval.push_back(ttl);
    Append(ctx_, eval);
    ++expected;
  }
  bool ok = true;
  // Every reply is read even after a refusal; one left behind would be taken for the answer to the
  // next command. The first call also sends what was queued.
  for (std::size_t i = 0; i < expected; ++i) {
    void* p = nullptr;
    if (redisGetReply(ctx_, &p) != REDIS_OK) {
      // The message has to be built before Close, which frees the context holding errstr.
      if (error) *error = "directory " + url_.Redacted() + ": " + ctx_->errstr;
      Close();
      return false;
    }
    Reply r(p);
    if (!r.ok()) {
      ok = false;
      if (error) *error = "directory " + url_.Redacted() + ": write refused: " + r.text().substr(0, 200);
    }
  }
  return ok;
}

std::string RejectedEntry::Line() const { return "directory entry of server " + Quoted(server) + " ignored: " + reason; }

// out is replaced only on success, but rejected may already have gained entries when a later step
// fails.
bool RedisDirectoryClient::Read(DirectoryView& out, std::vector<RejectedEntry>& rejected, std::string* error) {
  if (!ctx_) return false;
  auto broken = [&] {
    if (error) *error = "directory " + url_.Redacted() + ": " + (ctx_->err ? ctx_->errstr : "unexpected answer");
    Close();
    return false;
  };
  Reply members = Command(ctx_, {"SMEMBERS", kServersKey});
  if (!members.r || members.r->type != REDIS_REPLY_ARRAY) return broken();
  std::vector<std::string> servers;
  for (std::size_t i = 0; i < members.r->elements; ++i) {
    const redisReply* m = members.r->element[i];
    if (m->type != REDIS_REPLY_STRING) continue;
    std::string s(m->str, m->len);
    // This server's own address is passed over, so the view holds the other servers' rooms and
    // counts only.
    if (s != self_ && s.size() <= limits_.maxAddressBytes) servers.push_back(std::move(s));
  }
  DirectoryView view;
  view.reachable = true;
  // MGET without keys is an error in Redis, so a lone server skips the exchange and still reports
  // the directory as reachable.
  if (!servers.empty()) {
    std::vector<std::string> get = {"MGET"};
    for (const auto& s : servers) get.push_back(EntryKey(s));
    Reply values = Command(ctx_, get);
    // MGET answers in key order with one element per key. The loop below pairs both lists by
    // index, so their lengths must agree.
    if (!values.r || values.r->type != REDIS_REPLY_ARRAY || values.r->elements != servers.size()) return broken();
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < servers.size(); ++i) {
      const redisReply* v = values.r->element[i];
      if (v->type != REDIS_REPLY_STRING) {
        gone.push_back(servers[i]);  // its entry expired: the server stopped renewing it
        continue;
      }
      std::string why;
      auto entry = DecodeEntry(std::string(v->str, v->len), limits_, &why);
      // Rooms take their server from the entry's address, so an entry stored under another
      // server's key would send players to the wrong place.
      if (!entry || entry->address != servers[i]) {
        rejected.push_back({servers[i], entry ? "its address differs from its key" : why});
        continue;
      }
      // Counts add up per application: 12 on one server and 30 on another give 42.
      for (auto& [app, n] : entry->online) view.online[app] += n;
      for (auto& r : entry->rooms) view.rooms.push_back(std::move(r));
    }
    // A server that comes back between the MGET and this removal is added again by its next Write.
    if (!gone.empty()) {
      std::vector<std::string> srem = {"SREM", kServersKey};
      srem.insert(srem.end(), gone.begin(), gone.end());
      Reply r = Command(ctx_, srem);
      if (!r.r) return broken();
    }
  }
  out = std::move(view);
  return true;
}

// The return value tells whether Redis gave a usable answer, and granted tells what it was;
// granted is not written on failure.
bool RedisDirectoryClient::Reserve(const std::string& lobby, const std::string& name, bool& granted,
                                   std::string* error) {
  if (!ctx_) return false;
  // NX lets just one of several simultaneous claims win, and refuses a name already held by
  // anyone, this server included. The expiry comes with the claim, so a name that is never renewed
  // frees itself.
  Reply r = Command(ctx_, {"SET", NameKey(lobby, name), self_, "NX", "PX", std::to_string(ttlMs_)});
  if (!r.r) {
    if (error) *error = "directory " + url_.Redacted() + ": " + ctx_->errstr;
    Close();
    return false;
  }
  // A refusal by Redis leaves the connection open, unlike a missing reply.
  if (!r.ok()) {
    if (error) *error = "directory " + url_.Redacted() + ": reservation refused: " + r.text().substr(0, 200);
    return false;
  }
  granted = r.r->type == REDIS_REPLY_STATUS;  // "OK"; a held name answers nil
  return true;
}

// True means only that Redis answered, not that the key was deleted. The "1" tells EVAL how many
// of the arguments after it are keys.
bool RedisDirectoryClient::Release(const std::string& lobby, const std::string& name, std::string* error) {
  if (!ctx_) return false;
  Reply r = Command(ctx_, {"EVAL", kReleaseScript, "1", NameKey(lobby, name), self_});
  if (!r.r) {
    if (error) *error = "directory " + url_.Redacted() + ": " + ctx_->errstr;
    Close();
    return false;
  }
  return true;
}

// Names reserved but absent from the last snapshot are not released here; they lapse with their
// expiry.
void RedisDirectoryClient::Withdraw(const ServerEntry& last) {
  if (!ctx_) return;
  Append(ctx_, {"DEL", EntryKey(self_)});
  Append(ctx_, {"SREM", kServersKey, self_});
  for (const auto& r : last.rooms) Append(ctx_, {"EVAL", kReleaseScript, "1", NameKey(r.lobby, r.info.name), self_});
  // Reading the replies is what sends the queued commands: 3 rooms make 5 replies. Refusals are
  // ignored, since expiry and the other servers' reads clear up whatever stays.
  for (std::size_t i = 0; i < 2 + last.rooms.size(); ++i) {
    void* p = nullptr;
    if (redisGetReply(ctx_, &p) != REDIS_OK) return Close();
    Reply r(p);
  }
}

// ---- the thread ----

ClusterDirectory::ClusterDirectory(ClusterSettings settings) : settings_(std::move(settings)) {}

ClusterDirectory::~ClusterDirectory() {
  {
    // Setting the flag under the lock keeps the thread from testing it and then missing the
    // wake-up. The lock is let go before joining, because the thread needs it to finish.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ClusterDirectory::Start() {
  if (thread_.joinable()) return;
  // The thread is born with every signal blocked, so that a stop signal always reaches the
  // server's own loop (which may read it from a descriptor) and never ends the process here.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so the blocking must come before the thread
  // is made. The caller's own mask is restored afterwards.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Replaces a snapshot not yet written and wakes nobody. The snapshot stays stored after a write,
// so the entry keeps being renewed without further calls.
void ClusterDirectory::Publish(ServerEntry entry) {
  std::lock_guard lock(mutex_);
  toWrite_ = std::move(entry);
}

// Wakes the thread at once, so an answer does not wait for the next renewal.
void ClusterDirectory::Reserve(std::uint64_t ticket, std::string lobby, std::string name) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({Request::Reserve, ticket, std::move(lobby), std::move(name)});
  }
  wake_.notify_all();
}

void ClusterDirectory::Release(std::string lobby, std::string name) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({Request::Release, 0, std::move(lobby), std::move(name)});
  }
  wake_.notify_all();
}

ClusterDirectory::Mail ClusterDirectory::Take() {
  std::lock_guard lock(mutex_);
  Mail out = std::move(mail_);
  // A moved-from optional still counts as set, so without this reset the next call would hand out
  // an emptied view.
  mail_ = {};
  return out;
}

// Takes the mutex, which is not recursive, so neither this nor Failed may be called with it held.
void ClusterDirectory::Note(std::string line) {
  std::lock_guard lock(mutex_);
  mail_.logLines.push_back(std::move(line));
}

// Every failure is counted, but only a change of text is logged; Reconnect clears the remembered
// text once the directory is back.
void ClusterDirectory::Failed(const std::string& why) {
  ++stats_.failures;
  if (why != lastError_) Note(why);
  lastError_ = why;
}

/// Each turn: take the relay's requests (and, when a renewal is due, its latest snapshot), make
/// sure of a connection, answer the requests, renew and read, and post what came of it. Redis is
/// never asked while the relay's mailbox is locked.
void ClusterDirectory::Run() {
  RedisDirectoryClient client(settings_.url, settings_.self, settings_.ttlMs, settings_.limits);
  // Both times are due at once, so the first turn connects and renews without waiting.
  nextTurn_ = nextConnect_ = Clock::now();
  for (;;) {
    Work work = TakeWork();
    if (work.stop) break;
    // What the relay hands over holds text its peers chose; should any of it still upset the
    // encoder, the turn is lost and told, and the thread (with the process) carries on.
    try {
      Reconnect(client);
      Result result;
      result.answers = AnswerRequests(client, work.requests);
      if (work.renew) result.view = RenewAndRead(client, work.entry, result.rejected);
      PostMail(std::move(result));
    } catch (const std::exception& e) {
      Failed(std::string("directory turn failed: ") + e.what());
      // A throw before RenewAndRead set the next due time would otherwise leave it in the past,
      // and the loop would run without pause.
      nextTurn_ = Clock::now() + std::chrono::milliseconds(settings_.renewMs);
    }
  }
  std::optional<ServerEntry> last;
  {
    std::lock_guard lock(mutex_);
    last = toWrite_;
  }
  if (last) client.Withdraw(*last);
}

// Sleeps until the next turn is due, a request arrives or a stop is asked for, with the mutex
// released meanwhile.
ClusterDirectory::Work ClusterDirectory::TakeWork() {
  std::unique_lock lock(mutex_);
  if (!stop_ && requests_.empty())
    wake_.wait_until(lock, nextTurn_, [&] { return stop_ || !requests_.empty(); });
  Work w;
  w.stop = stop_;
  w.requests = std::move(requests_);
  requests_.clear();
  // The clock alone decides on renewal: a request 200 ms into a 500 ms interval is answered at
  // once, and the renewal keeps its time.
  w.renew = Clock::now() >= nextTurn_;
  if (w.renew) w.entry = toWrite_;
  return w;
}

void ClusterDirectory::Reconnect(RedisDirectoryClient& client) {
  // Requests can wake the thread far more often than renewMs, so failed attempts are spaced by
  // that interval. A connection lost after a success may be retried on the next turn.
  if (client.connected() || Clock::now() < nextConnect_) return;
  std::string error;
  if (client.Connect(&error)) {
    // Told only after a reported failure, so a first successful connection stays silent.
    if (!lastError_.empty()) Note("directory " + settings_.url.Redacted() + " reachable again");
    lastError_.clear();
  } else {
    Failed(error);
    nextConnect_ = Clock::now() + std::chrono::milliseconds(settings_.renewMs);
  }
}

// Each reservation gets one answer under its ticket, granted or not, while releases get none.
std::vector<ClusterDirectory::Answer> ClusterDirectory::AnswerRequests(RedisDirectoryClient& client,
                                                                       const std::vector<Request>& requests) {
  std::vector<Answer> answers;
  for (const auto& r : requests) {
    std::string error;
    if (r.kind == Request::Release) {
      // An empty error means there was no connection, which Reconnect has already reported.
      if (!client.Release(r.lobby, r.name, &error) && !error.empty()) Failed(error);
      continue;
    }
    Answer a{r.ticket, false, {}};
    if (!client.Reserve(r.lobby, r.name, a.granted, &error)) {
      a.error = error.empty() ? "the room directory is unreachable" : error;
      if (!error.empty()) Failed(error);
    }
    answers.push_back(std::move(a));
  }
  return answers;
}

DirectoryView ClusterDirectory::RenewAndRead(RedisDirectoryClient& client, const std::optional<ServerEntry>& entry,
                                             std::vector<RejectedEntry>& rejected) {
  // Counted from the start of this turn, so the time spent on Redis does not stretch the interval
  // and missed turns are not made up.
  nextTurn_ = Clock::now() + std::chrono::milliseconds(settings_.renewMs);
  std::string error;
  if (entry && client.Write(*entry, &error))
    ++stats_.writes;
  else if (!error.empty())
    Failed(error);
  DirectoryView view;
  // When Write has lost the connection, Read fails without a message; a text left over from Write
  // would then be counted twice.
  error.clear();
  if (client.Read(view, rejected, &error)) {
    ++stats_.reads;
    return view;
  }
  if (!error.empty()) Failed(error);
  return DirectoryView{};  // unreachable: the others' rooms are not vouched for any more
}

// Answers and log lines pile up until Take collects them, whereas a newer view replaces the one
// waiting. A turn without renewal leaves that view alone.
void ClusterDirectory::PostMail(Result result) {
  std::lock_guard lock(mutex_);
  for (auto& a : result.answers) mail_.answers.push_back(std::move(a));
  if (result.view) mail_.view = std::move(result.view);
  for (const auto& r : result.rejected) {
    // The same bad entry is read every turn; it is told once until it changes.
    if (auto it = lastRejected_.find(r.server); it != lastRejected_.end() && it->second == r.reason) continue;
    lastRejected_[r.server] = r.reason;
    mail_.logLines.push_back(r.Line());
  }
}

}  // namespace moto::net
