#pragma once

#include <string_view>
#include <vector>

#include "platform/net/networked_behaviour.h"

namespace moto::net {

/// Base of components that handle the service's events. The client calls these on every active,
/// enabled component of this kind in its World, in creation order, on the main loop (frame phase
/// 1), never from another thread.
class ServiceCallbacks : public NetworkedBehaviour {
 public:
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(std::string_view /*reason*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*changed*/) {}
  virtual void OnCreateRoomFailed(ErrorCode /*code*/, std::string_view /*message*/) {}
  virtual void OnJoinRoomFailed(ErrorCode /*code*/, std::string_view /*message*/) {}
  virtual void OnJoinRandomFailed(ErrorCode /*code*/, std::string_view /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player& /*newPlayer*/) {}
  virtual void OnPlayerLeftRoom(const Player& /*otherPlayer*/) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player& /*target*/, const PropertyTable& /*changed*/) {}
  /// The players' numbers (their places in the list) may have changed.
  virtual void OnPlayerNumberingChanged() {}
};

}  // namespace moto::net
