#include "platform/net/server_settings.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "platform/engine/bounded_read.h"

namespace moto::net {

namespace {

constexpr double kAny = 9e18;  // beyond any count or size a setting could mean, within an int64
constexpr double kIntMax = std::numeric_limits<int>::max();
constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;
constexpr int kMaxSettingsDepth = 64;

/// Reads the fields of one JSON object. An operator's typo or a number out of its range must not
/// leave a default (or a wrapped value: 70000 read into a port is 4464) silently in its place.
class FieldReader {
 public:
  FieldReader(const nlohmann::json& j, std::string where, std::string* error)
      : j_(j), where_(std::move(where)), error_(error) {}

  template <class T>
  FieldReader& Number(const char* key, T& out, double lo, double hi) {
    const nlohmann::json* v = Take(key);
    if (!v) return *this;
    if (!v->is_number() || (std::is_integral_v<T> && !v->is_number_integer()))
      return Fail(key, std::string("must be ") + (std::is_integral_v<T> ? "a whole number" : "a number") +
                           ", not " + Shown(*v));
    const double d = v->get<double>();
    if (!(d >= lo && d <= hi))
      return Fail(key, "must be " + (hi >= kAny ? "at least " + Limit(lo) : Limit(lo) + " to " + Limit(hi)) +
                           ", not " + v->dump());
    out = std::is_integral_v<T> ? T(v->get<std::int64_t>()) : T(d);
    return *this;
  }
  FieldReader& Text(const char* key, std::string& out) {
    const nlohmann::json* v = Take(key);
    if (!v) return *this;
    if (!v->is_string()) return Fail(key, "must be text, not " + Shown(*v));
    out = v->get<std::string>();
    return *this;
  }
  FieldReader& TextList(const char* key, std::vector<std::string>& out) {
    const nlohmann::json* v = Take(key);
    if (!v) return *this;
    if (!v->is_array()) return Fail(key, "must be a list of text, not " + Shown(*v));
    std::vector<std::string> list;
    for (const auto& item : *v) {
      if (!item.is_string()) return Fail(key, "must be a list of text, but holds " + Shown(item));
      list.push_back(item.get<std::string>());
    }
    out = std::move(list);
    return *this;
  }
  /// The object named `key`, if present and an object; its fields are then read by another reader.
  const nlohmann::json* Object(const char* key) {
    const nlohmann::json* v = Take(key);
    if (v && !v->is_object()) {
      Fail(key, "must be an object, not " + Shown(*v));
      return nullptr;
    }
    return v;
  }
  /// True when every field was sound and none is unknown.
  bool Done() {
    if (ok_)
      for (const auto& [key, value] : j_.items())
        if (!known_.count(key)) {
          Fail(key.c_str(), "is not a setting");
          break;
        }
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  const nlohmann::json* Take(const char* key) {
    known_.insert(key);
    if (!ok_) return nullptr;
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  FieldReader& Fail(const char* key, const std::string& what) {
    if (ok_ && error_) *error_ = where_ + ": field \"" + key + "\" " + what;
    ok_ = false;
    return *this;
  }
  static std::string Shown(const nlohmann::json& v) {
    const std::string text = v.dump();
    return std::string(v.type_name()) + " " + (text.size() > 40 ? text.substr(0, 40) + "..." : text);
  }
  static std::string Limit(double b) {
    return b == std::floor(b) ? std::to_string(std::int64_t(b)) : nlohmann::json(b).dump();
  }

  const nlohmann::json& j_;
  std::string where_;
  std::string* error_;
  std::set<std::string> known_;
  bool ok_ = true;
};

/// The file's JSON, read within its bounds and with every key once; false with `error` set.
bool ReadSettingsJson(const std::string& path, nlohmann::json& j, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be opened";
    return false;
  }
  // A settings file is a few hundred bytes; a stream without end (a device, a pipe left open)
  // must cost no more than the bound, and nesting without end must not run the stack out while
  // the value is walked.
  std::string text;
  const BoundedRead read = ReadBounded(in, kMaxSettingsFileBytes, text);
  if (read != BoundedRead::Whole) {
    if (error)
      *error = path + (read == BoundedRead::TooLarge
                           ? ": larger than " + std::to_string(kMaxSettingsFileBytes >> 10) + " KB: not a settings file"
                           : std::string(": cannot be read"));
    return false;
  }
  // A field given twice would silently take its last value; the operator may have meant the first.
  std::vector<std::set<std::string>> open;
  const auto onceEach = [&](int depth, nlohmann::json::parse_event_t e, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (depth > kMaxSettingsDepth)
      throw std::runtime_error("nested deeper than " + std::to_string(kMaxSettingsDepth) + " levels");
    if (e == E::object_start) open.emplace_back();
    if (e == E::object_end) open.pop_back();
    if (e == E::key && !open.back().insert(parsed.get<std::string>()).second)
      throw std::runtime_error("field \"" + parsed.get<std::string>() + "\" is given twice");
    return true;
  };
  try {
    j = nlohmann::json::parse(text, onceEach);
  } catch (const std::exception& e) {
    if (error) *error = path + ": " + e.what();
    return false;
  }
  return true;
}

/// The "limits" object: what one peer may do.
bool ReadLimits(const nlohmann::json& limits, const std::string& path, ServerLimits& l, std::string* error) {
  FieldReader r(limits, path + " limits", error);
  r.Number("maxPlayersPerRoom", l.maxPlayersPerRoom, 1, 1000)
      .Number("maxNickNameBytes", l.maxNickNameBytes, 0, kAny)
      .Number("maxRoomNameBytes", l.maxRoomNameBytes, 0, kAny)
      .Number("maxPropertyBytes", l.maxPropertyBytes, 0, kAny)
      .Number("maxCallArgBytes", l.maxCallArgBytes, 0, kAny)
      .Number("maxStreamBytes", l.maxStreamBytes, 0, kAny)
      // A hello must fit, and ENet's own cap is twice this.
      .Number("maxMessageBytes", l.maxMessageBytes, 256, 1 << 30)
      .Number("maxWaitingBytes", l.maxWaitingBytes, 256, kAny)
      .Number("maxCreationsPerPlayer", l.maxCreationsPerPlayer, 0, kAny)
      .Number("messagesPerSecond", l.messagesPerSecond, 0.001, 1e9)
      .Number("messageBurst", l.messageBurst, 1, 1e9)
      .Number("maxRoomsPerPeer", l.maxRoomsPerPeer, 0, kIntMax)
      .Number("maxRooms", l.maxRooms, 0, kIntMax)
      .Number("maxConnections", l.maxConnections, 1, 4095)
      .Number("maxConnectionsPerAddress", l.maxConnectionsPerAddress, 1, 4095)
      .Number("maxPendingPeers", l.maxPendingPeers, 1, 4095)
      .Number("maxPendingPerAddress", l.maxPendingPerAddress, 1, 4095)
      .Number("handshakeTimeoutMs", l.handshakeTimeoutMs, 1, kIntMax)
      .Number("helloTimeoutMs", l.helloTimeoutMs, 1, kIntMax)
      .Number("maxPlayerTtlMs", l.maxPlayerTtlMs, 0, kIntMax)
      .Number("roomListIntervalMs", l.roomListIntervalMs, 0, kIntMax)
      .Number("roomListBytesPerSecond", l.roomListBytesPerSecond, 1, 1e12);
  return r.Done();
}

}  // namespace

bool LoadServerSettings(const std::string& path, ServerSettings& s, std::string* error) {
  nlohmann::json j;
  if (!ReadSettingsJson(path, j, error)) return false;
  if (!j.is_object()) {
    if (error) *error = path + ": the settings must be a JSON object";
    return false;
  }
  FieldReader top(j, path, error);
  top.Text("bind", s.bindAddress)
      .Number("port", s.port, 0, 65535)
      .TextList("appIds", s.appIds)
      .Number("peerTimeoutMinMs", s.peerTimeoutMinMs, 1, kIntMax)
      .Number("peerTimeoutMaxMs", s.peerTimeoutMaxMs, 1, kIntMax)
      .Number("onlineCountIntervalMs", s.onlineCountIntervalMs, 0, kIntMax)
      .Number("batchMicros", s.batchMicros, 0, 1000000)
      .Number("socketBufferBytes", s.socketBufferBytes, 0, kIntMax)
      .Text("cluster", s.cluster)
      .Text("advertiseAddress", s.advertiseAddress)
      .Number("clusterRenewMs", s.clusterRenewMs, 10, kIntMax)
      .Number("clusterTtlMs", s.clusterTtlMs, 20, kIntMax);
  if (const nlohmann::json* limits = top.Object("limits"))
    if (!ReadLimits(*limits, path, s.limits, error)) return false;
  if (!top.Done()) return false;
  // An empty identifier would serve every phone that names none: an identifier left unset.
  if (std::find(s.appIds.begin(), s.appIds.end(), std::string()) != s.appIds.end()) {
    if (error) *error = path + ": field \"appIds\" holds an empty identifier, which would serve every phone that names none";
    return false;
  }
  if (s.peerTimeoutMaxMs < s.peerTimeoutMinMs) {
    if (error) *error = path + ": field \"peerTimeoutMaxMs\" must be at least \"peerTimeoutMinMs\" (" +
                        std::to_string(s.peerTimeoutMinMs) + ")";
    return false;
  }
  if (s.clusterTtlMs < 2 * s.clusterRenewMs) {
    if (error) *error = path + ": field \"clusterTtlMs\" must be at least twice \"clusterRenewMs\" (" +
                        std::to_string(s.clusterRenewMs) + ")";
    return false;
  }
  return true;
}

}  // namespace moto::net
