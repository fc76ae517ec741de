#pragma once

// A headless ride of one bike on the flat test ground with a scripted rider, for seeing and
// checking how the bike rides: `moto ride --input NAME --seconds S [--json]`.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace moto {
class ComponentRegistry;
}

namespace moto::apps {

struct RideOptions {
  /// "full-throttle", "brake-test", "reverse" or "slalom".
  std::string input = "full-throttle";
  /// Simulated seconds, above 0 and at most kMaxRideSeconds.
  float seconds = 30;
  bool json = false;
  /// Folder holding scenes/ and templates/.
  std::filesystem::path contentDir;
  /// Scene to ride on.
  std::string scene = "TestGroundFlat";
  /// Simulated seconds between two samples.
  float sampleInterval = 0.1f;
  std::uint64_t seed = 1;
  /// Registers the component types that the shipped bike carries from the layers above the bike
  /// (its lamps, skid mark emitters and rider); null registers only the bike's own.
  void (*registerMoreComponents)(ComponentRegistry&) = nullptr;
};

inline constexpr float kMaxRideSeconds = 3600;

/// The scripted riders that RideOptions::input may name.
const std::vector<std::string>& RideInputNames();

struct RideSample {
  float t = 0;         ///< s since the ride began
  float speed_kmh = 0; ///< along the bike's heading, negative backwards
  int gear = 0;
  float rpm = 0;
  float roll_deg = 0;  ///< body roll, -180..180
  float x = 0, z = 0;  ///< ground position, m
};

struct RideResult {
  std::vector<RideSample> samples;
  float top_speed_kmh = 0;
  /// Seconds to reach 100 km/h, when it was reached.
  std::optional<float> time_0_100_s;
  /// brake-test: metres from the start of braking to standstill, when it stopped.
  std::optional<float> stop_distance_m;
  float min_speed_kmh = 0;
  int max_gear = 0;
  /// Largest roll of any physics step, degrees.
  float max_abs_roll_deg = 0;
  /// Lowest world height that any of the bike's objects reached, m (the ground is at 0).
  float lowest_y_m = 0;
  /// Loudest the skid sound got, 0..1 (0: the tyres never slid).
  float max_skid_volume = 0;
  /// Speed along the heading when the first gear change began, km/h.
  std::optional<float> first_shift_kmh;
  /// Seconds until the bike rolled backwards at 1 km/h, when it did.
  std::optional<float> time_to_reverse_s;
  /// Hash of the whole physics state at the end.
  std::uint64_t state_hash = 0;
};

/// Rides; throws std::invalid_argument for bad options and ContentError for bad content.
RideResult Ride(const RideOptions& options);

/// Rides and prints a table (or one JSON object) to `out`. Errors go to `err`; returns 0 on
/// success, 2 for bad options, 1 when the content could not be loaded.
int RunRide(const RideOptions& options, std::ostream& out, std::ostream& err);

}  // namespace moto::apps
