/*
 * Rides one bike through a scene at a fixed time step and measures how it performs. Ride checks
 * the options, builds a world with physics, and installs a scripted rider as its input source.
 * After each frame it reads the bike and its body to update running figures and take samples at
 * intervals. RunRide turns the exceptions for bad options and unusable content into exit codes,
 * and otherwise prints the result as a table or as JSON.
 */
#include "apps/moto/ride_job.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bike/register.h"
#include "bike/zelvo_torvane.h"
#include "frontend/register.h"
#include "platform/engine/audio.h"
#include "platform/engine/content_error.h"
#include "platform/engine/input.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/state_hash.h"
#include "race/register.h"

namespace moto::apps {
namespace {

constexpr const char* kBikeName = "ZelvoPolice Bike";
/// The brake test brakes from this speed, km/h.
constexpr float kBrakeFromKmh = 100;
/// Below this speed (km/h) a braking bike counts as stopped.
constexpr float kStoppedKmh = 0.5f;
/// Backwards at this speed (km/h) the bike counts as reversing.
constexpr float kReversedKmh = 1;
/// The slalom switches its steering side this often, s.
constexpr float kSlalomHalfPeriod = 2;

enum class Script { FullThrottle, BrakeTest, Reverse, Slalom };

// Also serves CheckOptions as the validity test for the name. A script added here needs its name
// in RideInputNames as well, since the command line and the error text take their lists from
// there.
Script ParseScript(const std::string& name) {
  if (name == "full-throttle") return Script::FullThrottle;
  if (name == "brake-test") return Script::BrakeTest;
  if (name == "reverse") return Script::Reverse;
  if (name == "slalom") return Script::Slalom;
  std::string known;
  for (const auto& n : RideInputNames()) known += (known.empty() ? "" : ", ") + n;
  throw std::invalid_argument("unknown input \"" + name + "\" (known: " + known + ")");
}

// Speed along the body's own forward axis, from m/s: 10 gives 36 km/h. It is negative when rolling
// backwards, and sideways sliding does not count.
float HeadingSpeedKmh(const Rigidbody& body) { return body.localVelocity().z * 3.6f; }

// Brings an angle into the range above -180 up to 180, so a small lean to either side reads as a
// small number: 350 becomes -10, and -190 becomes 170.
float SignedAngle(float degrees) {
  const float a = std::fmod(degrees, 360.0f);
  return a > 180 ? a - 360 : (a <= -180 ? a + 360 : a);
}

// Takes the lowest transform origin in the whole hierarchy; the extent of meshes or colliders is
// not considered.
float LowestY(const Transform& t) {
  float y = t.position().y;
  for (const Transform* c : t.children()) y = std::min(y, LowestY(*c));
  return y;
}

/// The scripted rider: keyboard axes, which the bike honours in a race level with local control.

class Rider {
 public:
  Rider(Script script, Rigidbody& body) : script_(script), body_(body) {}
  void Sample(World& world, InputState& state) {
    const float t = static_cast<float>(world.time().time());
    switch (script_) {
      case Script::FullThrottle:
        state.vertical = 1;
        break;
      case Script::BrakeTest:
        // Braking latches on at the first frame that reaches 100 km/h. Without the flag the rider
        // would open the throttle again as soon as the speed fell below that. The position is kept
        // for the stop distance.
        if (!braking_ && HeadingSpeedKmh(body_) >= kBrakeFromKmh) {
          braking_ = true;
          brakeStart_ = body_.position();
        }
        state.vertical = braking_ ? -1.0f : 1.0f;
        break;
      case Script::Reverse:
        state.vertical = -1;
        break;
      case Script::Slalom:
        state.vertical = 1;
        // Whole half periods are counted and even ones steer positive: at 1.9 s the count is 0 and
        // gives 1, at 2 s it is 1 and gives -1, at 5 s it is 2 and gives 1 again.
        state.horizontal = static_cast<int>(std::floor(t / kSlalomHalfPeriod)) % 2 == 0 ? 1.0f : -1.0f;
        break;
    }
  }
  bool braking() const { return braking_; }
  Vector3 brakeStart() const { return brakeStart_; }

 private:
  Script script_;
  Rigidbody& body_;
  bool braking_ = false;
  Vector3 brakeStart_;
};

void CheckOptions(const RideOptions& o) {
  // Called only for the exception it throws on an unknown name.
  ParseScript(o.input);
  // The finite test is needed because NaN fails both comparisons and would otherwise get through
  // to the frame count.
  if (!std::isfinite(o.seconds) || o.seconds <= 0 || o.seconds > kMaxRideSeconds)
    throw std::invalid_argument("--seconds must be above 0 and at most " + std::to_string(int(kMaxRideSeconds)));
  if (!std::isfinite(o.sampleInterval) || o.sampleInterval <= 0)
    throw std::invalid_argument("the sample interval must be above 0");
}

/// Three decimals are more than the ride's precision and keep float noise out of the text.
double Rounded(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// A figure the ride never reached becomes JSON null, so the key is present in every report.
nlohmann::json OptionalNumber(const std::optional<float>& v) { return v ? nlohmann::json(Rounded(*v)) : nlohmann::json(); }

void PrintJson(const RideOptions& o, const RideResult& r, std::ostream& out) {
  nlohmann::json samples = nlohmann::json::array();
  for (const auto& s : r.samples)
    samples.push_back({{"t", Rounded(s.t)}, {"speed_kmh", Rounded(s.speed_kmh)}, {"gear", s.gear},
                       {"rpm", Rounded(s.rpm)}, {"roll_deg", Rounded(s.roll_deg)}, {"x", Rounded(s.x)},
                       {"z", Rounded(s.z)}});
  const nlohmann::json j = {{"input", o.input},
                            {"seconds", o.seconds},
                            {"samples", std::move(samples)},
                            {"top_speed_kmh", Rounded(r.top_speed_kmh)},
                            {"time_0_100_s", OptionalNumber(r.time_0_100_s)},
                            {"stop_distance_m", OptionalNumber(r.stop_distance_m)},
                            {"min_speed_kmh", Rounded(r.min_speed_kmh)},
                            {"max_gear", r.max_gear},
                            {"max_abs_roll_deg", Rounded(r.max_abs_roll_deg)},
                            {"lowest_y_m", Rounded(r.lowest_y_m)},
                            {"max_skid_volume", Rounded(r.max_skid_volume)},
                            {"first_shift_kmh", OptionalNumber(r.first_shift_kmh)},
                            {"time_to_reverse_s", OptionalNumber(r.time_to_reverse_s)}};
  out << j.dump() << "\n";
}

void PrintTable(const RideOptions& o, const RideResult& r, std::ostream& out) {
  out << "ride: " << o.input << ", " << o.seconds << " s on " << o.scene << "\n";
  out << "     t   km/h  gear    rpm   roll       x        z\n";
  // Thins the table to about one row per second: an interval of 0.1 s prints every 10th sample.
  // For long intervals the quotient rounds to 0, and the minimum of 1 keeps the modulo below
  // valid.
  const int every = std::max(1, static_cast<int>(std::lround(1.0f / o.sampleInterval)));
  for (std::size_t i = 0; i < r.samples.size(); ++i) {
    // Counts from 1 and always lets the last sample through: of 25 samples with every = 10, the
    // 10th, 20th and 25th are printed.
    if ((i + 1) % static_cast<std::size_t>(every) != 0 && i + 1 != r.samples.size()) continue;
    const RideSample& s = r.samples[i];
    out << std::fixed << std::setprecision(1) << std::setw(6) << s.t << std::setw(7) << s.speed_kmh << std::setw(6)
        << s.gear << std::setw(7) << std::setprecision(0) << s.rpm << std::setprecision(2) << std::setw(7)
        << s.roll_deg << std::setprecision(1) << std::setw(8) << s.x << std::setw(9) << s.z << "\n";
  }
  // Prints a dash for a figure that was never reached. Plain floats convert to a filled optional,
  // so those rows always show a number.
  auto figure = [&](const char* name, const std::optional<float>& v, const char* unit) {
    out << "  " << std::left << std::setw(16) << name << std::right;
    if (v)
      out << std::setprecision(2) << *v << " " << unit << "\n";
    else
      out << "-\n";
  };
  out << "figures:\n";
  figure("top speed", r.top_speed_kmh, "km/h");
  figure("0-100 km/h", r.time_0_100_s, "s");
  figure("stop distance", r.stop_distance_m, "m");
  figure("min speed", r.min_speed_kmh, "km/h");
  figure("highest gear", static_cast<float>(r.max_gear), "");
  figure("largest roll", r.max_abs_roll_deg, "deg");
  figure("lowest point", r.lowest_y_m, "m");
  figure("loudest skid", r.max_skid_volume, "");
  figure("first shift at", r.first_shift_kmh, "km/h");
  figure("reverse after", r.time_to_reverse_s, "s");
}

}  // namespace

const std::vector<std::string>& RideInputNames() {
  static const std::vector<std::string> names{"full-throttle", "brake-test", "reverse", "slalom"};
  return names;
}

RideResult Ride(const RideOptions& o) {
  CheckOptions(o);
  const Script script = ParseScript(o.input);

  // The registry has to be filled before the scene is loaded, because the scene's components are
  // created from the types registered here.
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  RegisterPhysicsComponents(registry);
  frontend::RegisterFrontendComponents(registry);
  race::RegisterRaceComponents(registry);
  bike::RegisterBikeComponents(registry);
  if (o.registerMoreComponents) o.registerMoreComponents(registry);

  WorldSettings settings;
  settings.contentDir = o.contentDir;
  settings.seed = o.seed;
  World world(registry, settings);
  InstallPhysics(world);
  world.LoadSceneNow(o.scene);

  GameObject* bikeObject = world.Find(kBikeName);
  bike::ZelvoTorvane* bike = bikeObject ? bikeObject->GetComponent<bike::ZelvoTorvane>() : nullptr;
  Rigidbody* body = bikeObject ? bikeObject->GetComponent<Rigidbody>() : nullptr;
  if (!bike || !body)
    throw ContentError(world.ScenePath(o.scene).string() + ": object \"" + kBikeName +
                       "\" needs a ZelvoTorvane and a Rigidbody");

  // The rider holds a reference to the body and the input source one to the rider, so all of them
  // must stay alive while frames run.
  Rider rider(script, *body);
  ScriptedInput input([&](World& w, InputState& s) { rider.Sample(w, s); });
  world.SetInputSource(&input);

  RideResult r;
  // Starts from the loaded pose rather than 0, which would hide the true lowest point of a bike
  // that stays above the ground.
  r.lowest_y_m = LowestY(bikeObject->transform());
  const float dt = world.time().fixedDeltaTime;
  // Rounded rather than truncated, since a quotient such as 10 / 0.02 can land just under 500 in
  // floating point and lose a frame.
  const int frames = static_cast<int>(std::lround(o.seconds / dt));
  // An interval shorter than one step gives 0 and is raised to 1, which samples each frame.
  const int sampleEvery = std::max(1, static_cast<int>(std::lround(o.sampleInterval / dt)));
  for (int i = 1; i <= frames; ++i) {
    world.Frame(dt);
    // Multiplying instead of adding up dt keeps rounding errors from accumulating over a long
    // ride. It is the time at the end of the frame.
    const float t = static_cast<float>(i) * dt;
    const float speed = HeadingSpeedKmh(*body);
    const float roll = SignedAngle(bikeObject->transform().eulerAngles().z);
    r.top_speed_kmh = std::max(r.top_speed_kmh, speed);
    r.min_speed_kmh = std::min(r.min_speed_kmh, speed);
    r.max_gear = std::max(r.max_gear, bike->currentGear);
    r.max_abs_roll_deg = std::max(r.max_abs_roll_deg, std::abs(roll));
    r.lowest_y_m = std::min(r.lowest_y_m, LowestY(bikeObject->transform()));
    // The optionals keep the first time a condition holds; later frames leave them alone.
    if (!r.time_0_100_s && speed >= 100) r.time_0_100_s = t;
    if (!r.time_to_reverse_s && speed <= -kReversedKmh) r.time_to_reverse_s = t;
    if (!r.first_shift_kmh && bike->changingGear) r.first_shift_kmh = speed;
    if (bike->skidAudio) r.max_skid_volume = std::max(r.max_skid_volume, bike->skidAudio->volume());
    // Needs the rider to have begun braking, so standing still at the start is no stop. The
    // distance is horizontal, from where braking began: 30 m in x and 40 m in z give 50 m. A bike
    // that never reaches 100 km/h leaves it empty.
    if (rider.braking() && !r.stop_distance_m && speed < kStoppedKmh) {
      const Vector3 p = body->position(), s = rider.brakeStart();
      r.stop_distance_m = std::sqrt((p.x - s.x) * (p.x - s.x) + (p.z - s.z) * (p.z - s.z));
    }
    if (i % sampleEvery == 0) {
      const Vector3 p = body->position();
      r.samples.push_back({t, speed, bike->currentGear, bike->EngineRPM, roll, p.x, p.z});
    }
  }
  // Taken after the last frame for callers of Ride; neither printed report shows it.
  r.state_hash = PhysicsStateHash(world);
  return r;
}

int RunRide(const RideOptions& options, std::ostream& out, std::ostream& err) {
  RideResult result;
  try {
    // The ride completes before anything is printed, so a failure leaves out untouched. Bad
    // options give 2 and unusable content 1; other exceptions pass through to the caller.
    result = Ride(options);
  } catch (const std::invalid_argument& e) {
    err << "moto ride: " << e.what() << "\n";
    return 2;
  } catch (const ContentError& e) {
    err << "moto ride: " << e.what() << "\n";
    return 1;
  }
  if (options.json)
    PrintJson(options, result, out);
  else
    PrintTable(options, result, out);
  return 0;
}

}  // namespace moto::apps
