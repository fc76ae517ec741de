#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace moto::net {

/// What the server lets one peer do. Every bound exists because a peer is outside input: the
/// defaults fit a room of four phones racing, with room to spare.
struct ServerLimits {
  int maxPlayersPerRoom = 4;
  std::size_t maxNickNameBytes = 32;
  std::size_t maxRoomNameBytes = 64;
  std::size_t maxPropertyBytes = 1024;     ///< one property table as encoded, bytes
  std::size_t maxCallArgBytes = 1024;      ///< a named call's arguments as encoded, bytes
  std::size_t maxStreamBytes = 1200;       ///< one state stream message, bytes
  std::size_t maxMessageBytes = 4096;      ///< any one message from a peer, bytes
  std::size_t maxWaitingBytes = 65536;     ///< data ENet may hold per peer for reassembly, bytes
  std::size_t maxCreationsPerPlayer = 32;  ///< live networked creations of one player in a room
  double messagesPerSecond = 60;           ///< sustained messages a peer may send
  double messageBurst = 120;               ///< messages a peer may send at once
  int maxRoomsPerPeer = 4;                 ///< live rooms a peer has created
  int maxRooms = 10000;                    ///< live rooms of the whole server
  int maxConnections = 4000;               ///< peers of the server (ENet's cap is 4095)
  int maxConnectionsPerAddress = 64;       ///< peers from one IP address
  /// Peers that have not said hello yet (the handshake unanswered, or the hello not sent), whole
  /// server: the rest of maxConnections stays for greeted phones whatever a flood of connects does.
  int maxPendingPeers = 512;
  int maxPendingPerAddress = 16;           ///< such peers from one IP address
  /// An unanswered handshake holds its slot this long, ms. A phone on a lossy link may need a few
  /// of ENet's growing retries to answer; a flood is bounded by the two caps above, not by this.
  int handshakeTimeoutMs = 10000;
  int helloTimeoutMs = 10000;              ///< a connected peer must say hello within this, ms
  int maxPlayerTtlMs = 300000;             ///< longest player time-to-live a room may ask for, ms
  /// A peer joining the lobby is sent the whole room list, which may run to hundreds of KB; a
  /// peer that leaves and joins again within its message rate gets it at most once in this
  /// time, ms, and then no faster than roomListBytesPerSecond allows. Changes are not held back.
  int roomListIntervalMs = 1000;
  double roomListBytesPerSecond = 65536;
};

struct ServerSettings {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t port = 5055;  ///< 0 picks a free port
  /// Application identifiers whose peers are served; a peer naming any other is refused.
  std::vector<std::string> appIds;
  ServerLimits limits;
  int peerTimeoutMinMs = 5000;   ///< ENet drops a silent peer after this at the earliest, ms
  int peerTimeoutMaxMs = 15000;  ///< and after this at the latest, ms
  int onlineCountIntervalMs = 1000;  ///< how often changed online counts are pushed, ms
  /// After traffic wakes the server it may wait this long for more before handling it, so that
  /// one pass over the peers (ENet walks all of them per pass) serves more messages; 0 handles
  /// traffic at once, which measured better on loopback (see bench/net), us.
  int batchMicros = 0;
  /// Socket buffers asked of the system (it caps them at its own maximum). ENet's 256 KB overflow
  /// while a pass sends to thousands of peers, and the datagrams that arrive meanwhile are lost.
  int socketBufferBytes = 1 << 20;
  bool logToStderr = true;
  /// The room directory shared with the other servers of a cluster, "redis://[[user]:password@]
  /// host[:port][/db]"; empty: this server stands alone. The URL may hold a password, so it is
  /// never written to the log as given.
  std::string cluster;
  /// This server's address as phones reach it ("host:port"), written to the directory for
  /// hand-overs; empty: the bind address and port.
  std::string advertiseAddress;
  int clusterRenewMs = 500;  ///< how often this server's directory entry is written and the others read, ms
  int clusterTtlMs = 3000;   ///< how long an entry outlives its server's last renewal, ms
};

/// Reads settings from a JSON file over `into`; fields not in the file keep their values. On
/// failure returns false and says which file and field in `error`.
bool LoadServerSettings(const std::string& path, ServerSettings& into, std::string* error);

}  // namespace moto::net
