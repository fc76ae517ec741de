/*
 * Drives several client sessions against a relay on the test's own thread. A test starts the
 * connections, then pumps: each round takes in a phone's traffic, hands its events to that phone's
 * recorder and sends what is queued. Events reach the recorder only inside a pump, so a test makes
 * a request, pumps until a condition holds and then reads the record. A phone left out of the
 * pumped list falls silent, which the relay may take for a dead peer.
 */
#pragma once

// Phones without an engine for the service's own tests: a session, a listener that writes every
// event as a line, and a pump that runs several phones until a condition holds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/client_session.h"
#include "platform/net/local_relay.h"

namespace moto::net::nettest {

// FastSettings lists this id and Phone::Connect presents it, so the relay and the phones agree
// only while both use the same constant.
constexpr const char* kAppId = "11111111-2222-3333-4444-555555555555";

inline ServerSettings FastSettings() {
  ServerSettings s;
  // Port 0 by convention lets the system choose a free port, so phones ask the relay for its
  // address instead of assuming one.
  s.port = 0;
  s.appIds = {kAppId};
  // Short, so that a phone that goes silent is given up quickly. Tests with heavy loss or delay
  // must raise both limits.
  s.peerTimeoutMinMs = 400;
  s.peerTimeoutMaxMs = 800;
  s.onlineCountIntervalMs = 50;
  s.logToStderr = false;
  return s;
}

inline std::string Describe(const ValueList& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + ToString(v[i]);
  return s + "]";
}
inline std::string Describe(const PropertyTable& t) {
  std::string s = "{";
  bool first = true;
  for (const auto& [k, v] : t) {
    // Pairs come in the table's own iteration order, so the exact text for more than one key
    // depends on it. One pair reads {IsPlayerReady:true}.
    s += (first ? "" : ",") + k + ":" + ToString(v);
    first = false;
  }
  return s + "}";
}

/// Writes each event as one line, for tests that read like the behaviour.
struct Recorder : SessionListener {
  std::vector<std::string> events;
  std::vector<RoomInfo> roomUpdates;
  std::vector<CallRelayed> calls;
  std::vector<StreamRelayed> streams;
  std::vector<CreationInfo> created;
  std::vector<std::int64_t> destroyed;

  void Add(std::string e) { events.push_back(std::move(e)); }
  void OnConnectedToMaster() override { Add("ConnectedToMaster"); }
  void OnDisconnected(std::string_view r) override { Add("Disconnected " + std::string(r)); }
  void OnJoinedLobby() override { Add("JoinedLobby"); }
  void OnLeftLobby() override { Add("LeftLobby"); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    // Updates pile up here, so one room can appear several times. The event line counts only the
    // rooms of the current update.
    roomUpdates.insert(roomUpdates.end(), rooms.begin(), rooms.end());
    Add("RoomList " + std::to_string(rooms.size()));
  }
  void OnCreateRoomFailed(ErrorCode c, std::string_view) override { Add("CreateRoomFailed " + std::to_string(int(c))); }
  void OnJoinRoomFailed(ErrorCode c, std::string_view) override { Add("JoinRoomFailed " + std::to_string(int(c))); }
  void OnJoinRandomFailed(ErrorCode c, std::string_view) override { Add("JoinRandomFailed " + std::to_string(int(c))); }
  void OnJoinedRoom() override { Add("JoinedRoom"); }
  void OnLeftRoom() override { Add("LeftRoom"); }
  void OnPlayerEnteredRoom(const Player& p) override { Add("PlayerEntered " + std::to_string(p.actorNumber)); }
  void OnPlayerLeftRoom(const Player& p) override {
    // Saw compares whole lines, so "PlayerLeft 2" does not match "PlayerLeft 2 inactive".
    Add("PlayerLeft " + std::to_string(p.actorNumber) + (p.isInactive ? " inactive" : ""));
  }
  void OnMasterClientSwitched(const Player& p) override { Add("MasterSwitched " + std::to_string(p.actorNumber)); }
  void OnPlayerPropertiesUpdate(const Player& p, const PropertyTable& c) override {
    Add("Properties " + std::to_string(p.actorNumber) + " " + Describe(c));
  }
  // Calls and streams add no event line, so Saw and CountOf cannot find them. Tests compare the
  // stored values instead.
  void OnCall(const CallRelayed& c) override { calls.push_back(c); }
  void OnCreated(const CreationInfo& c) override {
    created.push_back(c);
    Add("Created " + std::to_string(c.viewId) + " " + c.templateName);
  }
  void OnDestroyed(std::int64_t id) override {
    destroyed.push_back(id);
    Add("Destroyed " + std::to_string(id));
  }
  void OnStream(const StreamRelayed& s) override { streams.push_back(s); }

  // Searches the whole history, so an event from an earlier step still counts.
  bool Saw(const std::string& e) const {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
  int CountOf(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
};

// The log callback captures this, so a Phone must stay at the address where it was built. Phones
// therefore holds pointers.
struct Phone {
  explicit Phone(std::string nick, SessionOptions options = Options())
      : session(std::move(options), [this](std::string_view l) { log.emplace_back(l); }) {
    session.SetNickName(std::move(nick));
  }
  static SessionOptions Options() {
    SessionOptions o;
    o.timeoutMinMs = 2000;
    o.timeoutMaxMs = 4000;
    return o;
  }
  void Pump() {
    session.Poll();
    session.Deliver(rec);
    // Flushing last lets whatever the test or the delivery queued leave in this same round.
    session.Flush();
  }
  bool Connect(const LocalRelay& relay, std::string region = "eu", std::string version = "") {
    ConnectSettings c;
    c.appId = kAppId;
    c.appVersion = std::move(version);
    c.fixedRegion = std::move(region);
    c.serverAddress = relay.address();
    return session.Connect(c);
  }
  ClientSession session;
  Recorder rec;
  std::vector<std::string> log;
};

using Phones = std::vector<Phone*>;

/// Runs the phones until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool PumpUntil(const Phones& phones, const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    for (Phone* p : phones) p->Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more round after the deadline, so a condition met during the last sleep still counts and a
  // timeout of 0 still pumps once.
  for (Phone* p : phones) p->Pump();
  return done();
}

/// Runs the phones for a while regardless (to show that something does not happen).
inline void PumpFor(const Phones& phones, int ms) {
  PumpUntil(phones, [] { return false; }, ms);
}

inline bool ConnectAll(const LocalRelay& relay, const Phones& phones) {
  // Every connection is started before the first pump, so the phones connect side by side within
  // one timeout.
  for (Phone* p : phones)
    if (!p->Connect(relay)) return false;
  return PumpUntil(phones, [&] {
    for (Phone* p : phones)
      if (!p->session.isConnectedAndReady()) return false;
    return true;
  });
}

inline std::vector<std::int64_t> Actors(const ClientSession& s) {
  std::vector<std::int64_t> out;
  for (const Player* p : s.PlayerList()) out.push_back(p->actorNumber);
  return out;
}

}  // namespace moto::net::nettest
