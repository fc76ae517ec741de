#pragma once

// The names the code looks scenes and scene objects up by, written once. The scenes carry these
// names (tools/coursegen.py writes the race levels with them) and `moto check-scenes` holds every
// shipped scene to them; a renamed object would otherwise leave a lookup that quietly finds nothing.

#include <array>
#include <cstdio>
#include <string_view>

namespace moto::scene_names {

// --- Scenes -----------------------------------------------------------------------------------
/// The menu, where the back buttons and the end of an online race lead.
inline constexpr const char* kMenuScene = "DemoScene 3";
/// Level scene of each level number 1..3; index 0 (the menu) has no level scene.
inline constexpr std::array<const char*, 4> kLevelScenes = {nullptr, "DemoScene", "DemoScene 1", "DemoScene 2"};

/// The scene of level `level`; null for any number without a level scene.
constexpr const char* LevelScene(int level) {
  return level >= 1 && level < static_cast<int>(kLevelScenes.size()) ? kLevelScenes[static_cast<std::size_t>(level)]
                                                                     : nullptr;
}

// --- Objects of a race scene ------------------------------------------------------------------
/// Carries the level set-up record (`gk`).
inline constexpr const char* kLevelObject = "Plane";
/// The second bike's ground, which a solo ride removes.
inline constexpr const char* kSecondPlane = "Plane (1)";
/// Carries the steering stick's input block (`kz1`).
inline constexpr const char* kStickObject = "Image";
/// The water the bikes' probes look for.
inline constexpr const char* kWater = "Daylight Simple Water";

// The race screen's texts, by role.
/// The race clock (`sj`).
inline constexpr const char* kClockText = "Text (1)";
/// The start countdown's steps.
inline constexpr const char* kCountdownText = "Text (2)";
/// Offline: the result and running order (`pm`).
inline constexpr const char* kOrderText = "Text (3)";
/// Offline: the result's second line.
inline constexpr const char* kSecondLineText = "Text (4)";
/// Online: the standings, one line a place from first to fourth.
inline constexpr std::array<const char*, 4> kPlaceLines = {"Text (4)", "Text (5)", "Text (6)", "Text (7)"};

// --- Bikes ------------------------------------------------------------------------------------
/// Offline, in a race against the computer: the computer's bike. A solo ride keeps only this one,
/// ridden by the rider.
inline constexpr const char* kComputerBike = "ZelvoPolice Bike";
/// Offline, in a race against the computer: the rider's bike.
inline constexpr const char* kRiderBike = "ZelvoPolice Bike (1)";
/// Online: the bike of the player at each place 0..3 of the room, on every phone.
inline constexpr std::array<const char*, 4> kNetworkedBikes = {"ZelvoPolice Bike", "ZelvoPolice Bike1",
                                                               "ZelvoPolice Bike2", "ZelvoPolice Bike3"};

// --- The menu ---------------------------------------------------------------------------------
/// Carries the lobby's top panel.
inline constexpr const char* kLobbyTopPanel = "New Prefab";

// --- Waypoints --------------------------------------------------------------------------------
/// A waypoint's name, "l" and its number, held in place so that building it never allocates.
struct WaypointName {
  char text[16];
  operator std::string_view() const { return text; }  // NOLINT: reads as the name it holds
};

inline WaypointName Waypoint(int number) {
  WaypointName name;
  std::snprintf(name.text, sizeof name.text, "l%d", number);
  return name;
}

}  // namespace moto::scene_names
