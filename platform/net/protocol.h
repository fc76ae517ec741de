#pragma once

// The relay's wire protocol. Every ENet packet holds one message: a msgpack array whose first item
// is the message type and whose other items are the fields below, in order. Decoding checks every
// item's type and bound; a message that does not decode is refused as a whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/value.h"

namespace moto::net {

/// Bumped whenever a message changes shape; the server refuses peers that speak another one.
constexpr std::int64_t kProtocolVersion = 1;

/// ENet channels: everything ordered and reliable goes on 0, state streams on 1.
constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kStreamChannel = 1;
constexpr std::size_t kChannelCount = 2;

/// View identities of networked creations are `actor * kViewsPerActor + n` (n from 1), so that the
/// server can tell each view's owner from the identity alone; identities below kViewsPerActor are
/// scene-owned views, which exist on every phone with the same identity.
constexpr std::int64_t kViewsPerActor = 1000;
/// Views one creation may carry (the root's and its children's).
constexpr std::int64_t kMaxViewsPerCreation = 16;

/// Why an operation failed; sent back with a readable message.
enum class ErrorCode : std::int64_t {
  Ok = 0,
  RoomNameTaken = 1,
  RoomNotFound = 2,
  RoomFull = 3,
  RoomClosed = 4,
  NoRandomRoom = 5,
  NotAllowed = 6,
  TooManyRooms = 7,
  InvalidArgument = 8,
};

struct Vec3W {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3W&) const = default;
};
struct QuatW {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const QuatW&) const = default;
};

struct RoomInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  bool removedFromList = false;
  std::int64_t playerCount = 0;
  std::int64_t maxPlayers = 0;
  bool operator==(const RoomInfo&) const = default;
};

struct PlayerInfo {
  std::int64_t actorNumber = 0;
  std::string nickName;
  PropertyTable properties;
  bool operator==(const PlayerInfo&) const = default;
};

struct CreationInfo {
  std::int64_t owner = 0;       ///< actor number of the creating player
  std::int64_t viewId = 0;      ///< identity of the root's view; children follow in order
  std::int64_t viewCount = 1;   ///< views the creation carries, 1..kMaxViewsPerCreation
  std::string templateName;
  Vec3W position;
  QuatW rotation;
  std::int64_t group = 0;       ///< interest group
  ValueList data;               ///< creation data handed to the new object's components
  bool operator==(const CreationInfo&) const = default;
};

// ---- client to server ----
struct Hello {
  std::int64_t protocol = kProtocolVersion;
  std::string appId;
  std::string appVersion;
  std::string region;
  std::string nickName;
  bool operator==(const Hello&) const = default;
};
struct JoinLobby { bool operator==(const JoinLobby&) const = default; };
struct LeaveLobby { bool operator==(const LeaveLobby&) const = default; };
struct CreateRoom {
  std::string name;
  std::int64_t maxPlayers = 0;     ///< 0: the server's maximum
  std::int64_t playerTtlMs = 0;    ///< how long an inactive player's slot is kept, ms
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
  std::string name;
  bool operator==(const JoinRoom&) const = default;
};
struct JoinRandom { bool operator==(const JoinRandom&) const = default; };
struct LeaveRoom {
  bool keepInactive = false;
  bool operator==(const LeaveRoom&) const = default;
};
struct SetProperties {
  std::int64_t actorNumber = 0;  ///< whose properties; the server accepts only the sender's own
  PropertyTable properties;
  bool operator==(const SetProperties&) const = default;
};
struct SetNickName {
  std::string nickName;
  bool operator==(const SetNickName&) const = default;
};
struct Call {
  std::int64_t viewId = 0;
  std::string method;
  ValueList args;
  bool operator==(const Call&) const = default;
};
struct Create {
  CreationInfo info;  ///< the owner field is ignored: the server sets it to the sender
  bool operator==(const Create&) const = default;
};
struct Destroy {
  std::int64_t viewId = 0;
  /// True: the copies go on every phone. False: the room only forgets the creation (its owner's
  /// object went with a scene change), so later joiners get no copy, and copies stay where they are.
  bool everywhere = true;
  bool operator==(const Destroy&) const = default;
};
struct Stream {
  std::int64_t viewId = 0;
  ValueList values;
  bool operator==(const Stream&) const = default;
};

using ClientMessage = std::variant<Hello, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, JoinRandom,
                                   LeaveRoom, SetProperties, SetNickName, Call, Create, Destroy,
                                   Stream>;

// ---- server to client ----
struct Welcome {
  std::int64_t onlineCount = 0;
  bool operator==(const Welcome&) const = default;
};
struct Refused {
  std::string reason;
  bool operator==(const Refused&) const = default;
};
struct LobbyJoined { bool operator==(const LobbyJoined&) const = default; };
struct LobbyLeft { bool operator==(const LobbyLeft&) const = default; };
struct RoomList {
  std::vector<RoomInfo> rooms;
  bool operator==(const RoomList&) const = default;
};
/// Which operation an OpFailed answers.
enum class Operation : std::int64_t { CreateRoom = 1, JoinRoom = 2, JoinRandom = 3 };
struct OpFailed {
  Operation op = Operation::JoinRoom;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
  bool operator==(const OpFailed&) const = default;
};
struct JoinedRoom {
  RoomInfo room;
  std::int64_t playerTtlMs = 0;
  std::int64_t localActor = 0;
  std::int64_t masterActor = 0;
  std::vector<PlayerInfo> players;  ///< active players, the joining one included
  std::vector<CreationInfo> creations;
  bool operator==(const JoinedRoom&) const = default;
};
struct LeftRoom { bool operator==(const LeftRoom&) const = default; };
struct PlayerEntered {
  PlayerInfo player;
  bool operator==(const PlayerEntered&) const = default;
};
struct PlayerLeft {
  std::int64_t actorNumber = 0;
  bool inactive = false;  ///< the slot is kept for the room's player time-to-live
  bool operator==(const PlayerLeft&) const = default;
};
struct MasterChanged {
  std::int64_t actorNumber = 0;
  bool operator==(const MasterChanged&) const = default;
};
struct PropertiesChanged {
  std::int64_t actorNumber = 0;
  PropertyTable changed;
  bool operator==(const PropertiesChanged&) const = default;
};
struct NickChanged {
  std::int64_t actorNumber = 0;
  std::string nickName;
  bool operator==(const NickChanged&) const = default;
};
struct CallRelayed {
  std::int64_t sender = 0;  ///< set by the server, never by the caller
  std::int64_t viewId = 0;
  std::string method;
  ValueList args;
  bool operator==(const CallRelayed&) const = default;
};
struct Created {
  CreationInfo info;
  bool operator==(const Created&) const = default;
};
struct Destroyed {
  std::int64_t viewId = 0;
  bool operator==(const Destroyed&) const = default;
};
struct StreamRelayed {
  std::int64_t sender = 0;
  std::int64_t viewId = 0;
  ValueList values;
  bool operator==(const StreamRelayed&) const = default;
};
struct OnlineCount {
  std::int64_t count = 0;
  bool operator==(const OnlineCount&) const = default;
};

/// The room asked for lives on another server of the cluster: the phone reconnects there (as the
/// same player, nick name and properties) and joins it by name. The answer to `op`.
struct MoveTo {
  std::string address;  ///< "host:port" of the room's server
  Operation op = Operation::JoinRoom;
  std::string roomName;
  bool operator==(const MoveTo&) const = default;
};

using ServerMessage =
    std::variant<Welcome, Refused, LobbyJoined, LobbyLeft, RoomList, OpFailed, JoinedRoom, LeftRoom,
                 PlayerEntered, PlayerLeft, MasterChanged, PropertiesChanged, NickChanged,
                 CallRelayed, Created, Destroyed, StreamRelayed, OnlineCount, MoveTo>;

/// Bounds that decoding applies before any field is looked at, so that a few bytes cannot ask for
/// gigabytes. The sizes of names, tables and arguments are checked again by the server's limits.
struct DecodeLimits {
  std::size_t maxMessageBytes = 4096;
  std::size_t maxContainer = 256;  ///< items of any one array or map
  std::size_t maxString = 1024;    ///< bytes of any one string
  std::size_t maxDepth = 6;
};

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const ClientMessage& m);
Bytes Encode(const ServerMessage& m);

/// Decodes one message; on failure returns nothing and says why in `error`.
std::optional<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> data,
                                                 const DecodeLimits& limits, std::string* error);
std::optional<ServerMessage> DecodeServerMessage(std::span<const std::uint8_t> data,
                                                 const DecodeLimits& limits, std::string* error);

/// The message type's readable name, for logs.
const char* MessageName(const ClientMessage& m);
const char* MessageName(const ServerMessage& m);

}  // namespace moto::net
