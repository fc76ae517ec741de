#pragma once

// The service client without any engine: one connection to a relay, the room as this phone knows
// it, and the operations. It does nothing on its own: Poll() moves datagrams, Deliver() applies
// what arrived to the room state and tells a listener, both on the caller's thread, so that a
// World can hold messages back (during a scene load) without the connection timing out.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/fault_shim.h"
#include "platform/net/protocol.h"
#include "platform/net/server_settings.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetPacket;

namespace moto::net {

/// Where and as what to connect.
struct ConnectSettings {
  std::string appId;          ///< application identifier the server must accept
  std::string appVersion;     ///< players only meet players of the same version
  std::string fixedRegion;    ///< region code; players only meet players of the same region
  bool useNameServer = true;  ///< the relay answers as its own name server, so both forms work
  /// "host" or "host:port"; several, comma-separated ("a:5055,b:5055"), are the servers of one
  /// cluster: the phone takes one of them and tries the next when it cannot connect.
  std::string serverAddress;
  std::uint16_t defaultPort = 5055;
};

/// The servers a `serverAddress` names, in its order and without the spaces around each; the
/// text itself when it names none, so that connecting reports what was wrong with it.
std::vector<std::string> ServerAddresses(const std::string& list);

struct SessionOptions {
  int timeoutMinMs = 5000;  ///< a silent server is given up after this at the earliest, ms
  int timeoutMaxMs = 15000;
  int connectTimeoutMs = 5000;
  std::size_t maxIncomingBytes = 1 << 20;  ///< largest message accepted from the server, bytes
  /// The server's limits as this phone assumes them: what would exceed them is refused here with
  /// a log line instead of getting the phone disconnected.
  ServerLimits limits;
  FaultSettings faults;
};

/// The connection states; StateName gives the names shown to players.
enum class ClientState {
  PeerCreated,
  ConnectingToMaster,
  ConnectedToMaster,
  JoinedLobby,
  Joining,
  Joined,
  Leaving,
  Disconnecting,
  Disconnected,
};
std::string_view StateName(ClientState s);

struct Player {
  std::int64_t actorNumber = 0;
  std::string nickName;
  PropertyTable customProperties;
  bool isLocal = false;
  bool isInactive = false;  ///< left with keep-inactive; its slot is held for the time-to-live
};

/// Events of the service, as the session delivers them. All run on the thread that calls Deliver.
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(std::string_view /*reason*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  virtual void OnCreateRoomFailed(ErrorCode, std::string_view /*message*/) {}
  virtual void OnJoinRoomFailed(ErrorCode, std::string_view /*message*/) {}
  virtual void OnJoinRandomFailed(ErrorCode, std::string_view /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player&) {}
  virtual void OnPlayerLeftRoom(const Player&) {}
  virtual void OnMasterClientSwitched(const Player&) {}
  virtual void OnPlayerPropertiesUpdate(const Player&, const PropertyTable& /*changed*/) {}
  virtual void OnNickNameChanged(const Player&) {}
  virtual void OnCall(const CallRelayed&) {}
  virtual void OnCreated(const CreationInfo&) {}
  virtual void OnDestroyed(std::int64_t /*viewId*/) {}
  virtual void OnStream(const StreamRelayed&) {}
  virtual void OnOnlineCountChanged(std::int64_t /*count*/) {}
};

/// Where a session stands in a room, as a replay needs it to stand a session without any
/// connection at the same place: the room as a join would report it, and the local player.
struct SessionSnapshot {
  JoinedRoom room;
  std::string nickName;
  PropertyTable localProperties;
  std::int64_t onlineCount = 0;
};

class ClientSession {
 public:
  using LogSink = std::function<void(std::string_view)>;

  explicit ClientSession(SessionOptions options = {}, LogSink log = {});
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // ---- connection ----
  bool Connect(const ConnectSettings& settings);
  void Disconnect();
  /// Moves datagrams both ways; queues what arrived. Never changes the room state.
  void Poll();
  /// Applies what arrived, in order, and tells the listener; `max` bounds the messages taken.
  void Deliver(SessionListener& listener, std::size_t max = SIZE_MAX);
  /// Sends what the operations queued now rather than at the next Poll.
  void Flush();
  /// Forgets the connection at once, as if the phone were killed: nothing is said to the server.
  void Abandon();

  ClientState state() const { return state_; }
  std::string_view stateName() const { return StateName(state_); }
  bool isConnected() const;
  bool isConnectedAndReady() const;
  bool inLobby() const { return state_ == ClientState::JoinedLobby; }
  bool inRoom() const { return state_ == ClientState::Joined; }
  std::int64_t onlineCount() const { return onlineCount_; }
  std::size_t pendingIncoming() const { return inbox_.size(); }
  const std::string& lastRefusal() const { return refusal_; }
  /// Why the last connection ended or could not be made, in words a player can act on (the
  /// server's refusal, no answer, a lost connection); empty while none has ended that way (and
  /// after a disconnection this phone asked for).
  const std::string& disconnectCause() const { return cause_; }

  // ---- identity ----
  const std::string& nickName() const { return nickName_; }
  void SetNickName(std::string nick);

  // ---- lobby and rooms ----
  bool JoinLobby();
  bool LeaveLobby();
  bool CreateRoom(const CreateRoom& options);
  bool JoinRoom(const std::string& name);
  bool JoinRandomRoom();
  bool LeaveRoom(bool keepInactive);

  // ---- the joined room ----
  const RoomInfo& room() const { return room_; }
  std::int64_t playerTtlMs() const { return playerTtlMs_; }
  /// Active players ordered by actor number, ascending.
  std::vector<const Player*> PlayerList() const;
  const Player* LocalPlayer() const;
  const Player* FindPlayer(std::int64_t actor) const;
  std::int64_t localActor() const { return localActor_; }
  std::int64_t masterActor() const { return masterActor_; }
  bool isMasterClient() const { return inRoom() && masterActor_ == localActor_; }
  /// Sets the local player's properties: at once here, on the other phones when the change
  /// arrives. Outside a room they are kept and the player enters its next room with them.
  bool SetLocalProperties(const PropertyTable& change);
  const PropertyTable& localProperties() const { return localProperties_; }

  // ---- objects ----
  /// First of `count` free view identities of the local player, or 0 when none is left.
  std::int64_t AllocateViewIds(std::int64_t count);
  void ReleaseViewIds(std::int64_t first, std::int64_t count);
  bool SendCall(std::int64_t viewId, const std::string& method, const ValueList& args);
  bool SendCreate(const CreationInfo& info);
  /// Removes one of the local player's creations from the room (and its copies, when `everywhere`).
  bool SendDestroy(std::int64_t viewId, bool everywhere = true);
  bool SendStream(std::int64_t viewId, const ValueList& values);

  /// Changes the faults of a running connection (tests).
  void SetFaults(const FaultSettings& faults);
  /// The losses and delays put on this phone's link.
  const FaultSettings& faults() const { return options_.faults; }

  // ---- recordings ----
  /// Told of every message Deliver takes, before it is applied, in order; null for a lost
  /// connection. A recording keeps them.
  std::function<void(const ServerMessage*)> onDeliver;
  SessionSnapshot Snapshot() const;
  /// Stands this session, without any connection, in the snapshot's room (nobody is told): what
  /// it sends goes nowhere, and what it receives is what Inject queues.
  void BeginReplay(const SessionSnapshot& snapshot);
  /// Queues a message (null: the connection was lost) as if it had just arrived.
  void Inject(const ServerMessage* message);

 private:
  struct TransportEvent {
    bool connected = false;  // else disconnected
  };
  using Inbound = std::variant<ServerMessage, TransportEvent>;

  bool Open(const std::string& address, std::string* why = nullptr);
  /// How the connection ends for the server: told at once, dropped without a word (as if the
  /// phone were killed), or already gone (the server ended it).
  enum class Farewell { Tell, Silent, AlreadyGone };
  void CloseTransport(Farewell farewell);
  // What Poll does with each transport event: the hello once connected, a datagram into the
  // inbox, and the end of the connection (the next server of the list, or the cause queued).
  void SayHello();
  void Receive(_ENetPacket* packet);
  void TransportEnded();
  void HandOver(const MoveTo& m, SessionListener& l);
  void Send(const ClientMessage& m, bool reliable = true);
  /// Sends a create, join or join-random request from the master server or its lobby; `what`
  /// names it in the line logged when the state does not allow it.
  bool StartJoin(std::string_view what, const ClientMessage& request);
  void Apply(const ServerMessage& m, SessionListener& l);
  void Handle(const Welcome& m, SessionListener& l);
  void Handle(const Refused& m, SessionListener& l);
  void Handle(const LobbyJoined& m, SessionListener& l);
  void Handle(const LobbyLeft& m, SessionListener& l);
  void Handle(const RoomList& m, SessionListener& l);
  void Handle(const OpFailed& m, SessionListener& l);
  void Handle(const JoinedRoom& m, SessionListener& l);
  void Handle(const LeftRoom& m, SessionListener& l);
  void Handle(const PlayerEntered& m, SessionListener& l);
  void Handle(const PlayerLeft& m, SessionListener& l);
  void Handle(const MasterChanged& m, SessionListener& l);
  void Handle(const PropertiesChanged& m, SessionListener& l);
  void Handle(const NickChanged& m, SessionListener& l);
  void Handle(const CallRelayed& m, SessionListener& l);
  void Handle(const Created& m, SessionListener& l);
  void Handle(const Destroyed& m, SessionListener& l);
  void Handle(const StreamRelayed& m, SessionListener& l);
  void Handle(const OnlineCount& m, SessionListener& l);
  void Handle(const MoveTo& m, SessionListener& l);
  void ApplyDisconnect(SessionListener& l);
  void ClearRoom();
  void Log(std::string_view line) const;
  static int DropIncoming(_ENetHost* host, _ENetEvent* event);

  SessionOptions options_;
  LogSink log_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  std::unique_ptr<FaultShim> shim_;
  std::mt19937_64 faultRng_;
  double toClientLoss_ = 0;
  ConnectSettings settings_;
  ClientState state_ = ClientState::PeerCreated;
  bool joinedFromLobby_ = false;  // where a failed join goes back to
  std::vector<std::string> addresses_;  // the servers named by the settings
  std::size_t addressIndex_ = 0;        // the one connected or being tried
  std::size_t addressesTried_ = 0;
  /// While set, the phone is on its way to the room's server: the reconnection is not told to the
  /// listener, and the join's answer is reported as the operation the phone asked for.
  std::optional<MoveTo> handOver_;
  bool quietLobbyJoin_ = false;  // a failed hand-over puts the phone back in the lobby unannounced
  std::deque<Inbound> inbox_;
  std::string refusal_;
  std::string cause_;
  bool everWelcomed_ = false;  // the current connection got past the hello
  std::string nickName_;
  std::int64_t onlineCount_ = 0;

  RoomInfo room_;
  std::int64_t playerTtlMs_ = 0;
  std::int64_t localActor_ = 0;
  std::int64_t masterActor_ = 0;
  std::map<std::int64_t, Player> players_;
  PropertyTable localProperties_;
  std::set<std::int64_t> ownViews_;
  DecodeLimits decodeLimits_;
};

}  // namespace moto::net
