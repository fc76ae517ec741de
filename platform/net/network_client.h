#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/world_module.h"
#include "platform/net/client_session.h"
#include "platform/net/local_relay.h"

namespace moto {
class World;
class GameObject;
}  // namespace moto

namespace moto::net {

class NetworkView;

/// Options of a room the local player creates.
struct RoomOptions {
  int maxPlayers = 0;     ///< 0: the server's maximum
  int playerTtlMs = 0;    ///< how long a player who left with keep-inactive keeps its slot, ms
  bool isOpen = true;
  bool isVisible = true;
};

struct NetworkClientOptions {
  /// The in-process relay that phones without a server address share; when null and no address
  /// is set, the client starts one of its own.
  LocalRelay* relay = nullptr;
  SessionOptions session;
  /// State streams sent per second.
  float sendRate = 20;
};

/// The service client of one phone, in the World's network slot. Everything it raises, it raises
/// in frame phase 1 (events, calls, creations, streams read) or sends in phase 7 (streams
/// written), on the World's own thread; while a scene load started through it is pending, what
/// arrives is held back until the new scene is in.
class NetworkClient : public WorldModule {
 public:
  NetworkClient(World& world, NetworkClientOptions options = {});
  ~NetworkClient() override;

  /// The client in the World's network slot; null when the phone was assembled without one.
  static NetworkClient* Find(World& world);
  /// The client in the World's network slot; throws std::logic_error when there is none
  /// (world_module.h).
  static NetworkClient& Of(World& world);
  /// Makes a client and puts it in the World's slot.
  static NetworkClient& Install(World& world, NetworkClientOptions options = {});

  // ---- connection ----
  /// The settings the next ConnectUsingSettings uses.
  ConnectSettings settings;
  bool ConnectUsingSettings();
  void Disconnect();
  ClientState state() const { return session_.state(); }
  /// The readable name of the state: "Joined" while in a room.
  std::string_view stateName() const { return session_.stateName(); }
  bool isConnected() const { return session_.isConnected(); }
  bool isConnectedAndReady() const { return session_.isConnectedAndReady(); }
  /// Players connected to the service with this application.
  std::int64_t countOfPlayers() const { return session_.onlineCount(); }
  /// The losses and delays put on this phone's link (none unless a program asked for them).
  const FaultSettings& faults() const { return session_.faults(); }
  const std::string& nickName() const { return session_.nickName(); }
  void SetNickName(std::string nick) { session_.SetNickName(std::move(nick)); }

  // ---- lobby and rooms ----
  bool JoinLobby() { return session_.JoinLobby(); }
  bool LeaveLobby() { return session_.LeaveLobby(); }
  bool inLobby() const { return session_.inLobby(); }
  bool CreateRoom(const std::string& name, const RoomOptions& options = {});
  bool JoinRoom(const std::string& name) { return session_.JoinRoom(name); }
  bool JoinRandomRoom() { return session_.JoinRandomRoom(); }
  bool LeaveRoom(bool keepInactive = true) { return session_.LeaveRoom(keepInactive); }
  bool inRoom() const { return session_.inRoom(); }
  const RoomInfo& room() const { return session_.room(); }

  // ---- players ----
  /// The room's players ordered by actor number, ascending (copies: they stay valid).
  std::vector<Player> PlayerList() const;
  std::optional<Player> LocalPlayer() const;
  std::optional<Player> FindPlayer(std::int64_t actor) const;
  std::int64_t localActor() const { return session_.localActor(); }
  bool isMasterClient() const { return session_.isMasterClient(); }
  std::int64_t masterActor() const { return session_.masterActor(); }
  bool SetLocalPlayerProperties(const PropertyTable& change) { return session_.SetLocalProperties(change); }
  /// The player's number: its place in the player list from 0, or -1 when it is not listed.
  int PlayerNumber(std::int64_t actor) const;
  /// The score utility: the local player's score as the custom property "score".
  void SetLocalScore(int score) { SetLocalPlayerProperties({{"score", std::int64_t(score)}}); }
  /// Calls `listener` whenever the players' numbers may have changed, until unsubscribed.
  int SubscribeNumbering(std::function<void()> listener);
  void UnsubscribeNumbering(int token);

  // ---- objects ----
  /// Creates an object from the named template here at once and on every other phone of the
  /// room, owned by the local player. Null (with a log line) outside a room or for an unknown
  /// template.
  GameObject* Instantiate(const std::string& templateName, Vector3 position, Quaternion rotation, int group = 0,
                          const ValueList& data = {});
  /// Removes one of the local player's creations here and on every phone of the room.
  bool Destroy(GameObject* object);
  NetworkView* FindView(std::int64_t viewId) const;
  /// Loads a scene by build position; what arrives meanwhile waits until the scene is in.
  void LoadLevel(int buildIndex);
  /// False while incoming messages are held back.
  bool isMessageQueueRunning() const { return !holdBack_; }
  float sendRate = 20;  ///< state streams per second

  ClientSession& session() { return session_; }
  /// Seconds since the state streams last went out; a replay starts its phone with the same.
  double sinceStreamsSent() const { return sinceSend_; }
  /// Stands this phone where a recorded one stood in its room, with no connection
  /// (ClientSession::BeginReplay); messages come from ClientSession::Inject.
  void BeginReplay(const SessionSnapshot& snapshot, double sinceStreamsSent) {
    session_.BeginReplay(snapshot);
    sinceSend_ = sinceStreamsSent;
    holdBack_ = false;
  }
  World& world() const { return world_; }
  /// The relay this client started for itself, if it did.
  LocalRelay* ownRelay() const { return ownRelay_.get(); }

  // ---- the World's calls and the views' ----
  void FrameBegin() override;
  void FrameEnd() override;
  void SceneLoaded() override;
  void RegisterView(NetworkView& view);
  void UnregisterView(NetworkView& view);

 private:
  class Dispatcher;
  friend class Dispatcher;
  void SendStreams();
  void RaiseNumbering();
  void CreateCopy(const CreationInfo& info);
  /// Empty when `name` is a template made to be created over the network (its root carries a
  /// view without a scene identity, itself or through the template it copies); otherwise why not.
  std::string NotACreationTemplate(const std::string& name);
  void DestroyCreation(std::int64_t rootViewId);
  void DestroyAllCreations();
  /// After a lost connection: the copies of the others' objects go, this phone's own stay.
  void KeepOwnCreations();

  World& world_;
  NetworkClientOptions options_;
  ClientSession session_;
  std::unique_ptr<LocalRelay> ownRelay_;
  std::unique_ptr<Dispatcher> dispatcher_;
  bool holdBack_ = false;
  double sinceSend_ = 0;
  std::map<std::int64_t, Ref<NetworkView>> views_;
  std::map<std::int64_t, Ref<GameObject>> creations_;  // root objects by their first view identity
  std::int64_t roomActor_ = 0;  // this phone's actor number in the room it joined last
  std::map<int, std::function<void()>> numberingListeners_;
  int nextToken_ = 1;
};

}  // namespace moto::net
