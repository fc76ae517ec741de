#include "platform/engine/audio_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/engine/math.h"

namespace moto {
namespace {

constexpr int kRate = 22050;

/// Noise from a fixed seed: the same samples on every machine (std distributions differ).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }

 private:
  std::uint32_t state_;
};

float Saw(double phase) { return static_cast<float>(2.0 * (phase - std::floor(phase + 0.5))); }

AudioClipRef Make(std::string name, float seconds, const std::function<float(int, double)>& sample) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->frequency = kRate;
  const int n = static_cast<int>(seconds * kRate);
  clip->samples.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) clip->samples[static_cast<std::size_t>(i)] = math::Clamp(sample(i, double(i) / kRate), -1.0f, 1.0f);
  return clip;
}

// A one-second loop whose partials are whole hertz, so its end joins its start without a click.
AudioClipRef EngineLoop() {
  Noise noise(11);
  return Make("engine_loop", 1.0f, [&](int, double t) {
    const double pi2 = 2.0 * kPi;
    const float firing = 0.55f * Saw(55.0 * t) + 0.25f * std::sin(float(pi2 * 110.0 * t)) +
                         0.1f * std::sin(float(pi2 * 165.0 * t));
    return 0.8f * firing + 0.05f * noise.Next();
  });
}

// The starter cranks for half a second, then the engine catches and settles.
AudioClipRef EngineStart() {
  Noise noise(23);
  double phase = 0;
  return Make("engine_start", 1.6f, [&](int, double t) {
    const double hz = t < 0.5 ? 18.0 + 10.0 * t : 30.0 + 25.0 * std::min(1.0, (t - 0.5) / 0.4);
    phase += hz / kRate;
    const float env = t < 0.5 ? 0.4f : (t < 1.2 ? 0.9f : float(0.9 * (1.6 - t) / 0.4));
    return env * (0.7f * Saw(phase) + 0.15f * noise.Next());
  });
}

// Tyre squeal: noise through a resonant band around 1.2 kHz with a slow wobble.
AudioClipRef SkidLoop() {
  Noise noise(37);
  float lp = 0, bp = 0;
  return Make("skid_loop", 1.0f, [&](int, double t) {
    const float f = 2.0f * std::sin(float(kPi * (1200.0 + 150.0 * std::sin(2.0 * kPi * 3.0 * t)) / kRate));
    const float in = noise.Next();
    lp += f * bp;
    bp += f * (in - lp - 0.15f * bp);
    return 0.5f * bp;
  });
}

// An impact: a loud noise burst with a low thump, decaying fast.
AudioClipRef Crash(std::string name, float seconds, std::uint32_t seed, float thumpHz) {
  Noise noise(seed);
  return Make(std::move(name), seconds, [&, thumpHz](int, double t) {
    const float env = std::exp(float(-t * 6.0));
    return env * (0.7f * noise.Next() + 0.5f * std::sin(float(2.0 * kPi * thumpHz * t)));
  });
}

// A gear change: a mechanical click followed by a short falling tone.
AudioClipRef GearShift(std::string name, float seconds, std::uint32_t seed, float toneHz) {
  Noise noise(seed);
  return Make(std::move(name), seconds, [&, toneHz](int, double t) {
    const float click = t < 0.01 ? noise.Next() : 0.0f;
    const float env = std::exp(float(-t * 25.0));
    return 0.8f * click + 0.5f * env * std::sin(float(2.0 * kPi * toneHz * (1.0 - t) * t));
  });
}

// The menu's music: eight seconds of a four-chord loop at 120 beats a minute (A minor, F, C, G):
// a bass on the eighths, an arpeggio on the sixteenths, a kick on the beats and a hat between
// them. Every note starts from silence and dies away inside its own step, so the loop joins its
// start without a click.
AudioClipRef MenuMusic() {
  Noise noise(71);
  constexpr double kBeat = 0.5;                        // s
  constexpr int kRoot[4] = {0, -4, 3, -2};             // semitones from A (A, F, C, G)
  constexpr int kThird[4] = {3, 4, 4, 4};              // minor for A, major for the others
  constexpr int kArpeggio[8] = {0, 1, 2, 3, 2, 1, 0, 2};  // chord tone per sixteenth: root, third, fifth, octave
  const auto hz = [](double base, int semitones) { return base * std::pow(2.0, semitones / 12.0); };
  const auto pluck = [](double since, double length) {
    const double x = since / length;
    return float(std::min(1.0, since * 400.0) * (1.0 - x) * (1.0 - x));
  };
  return Make("menu_music", 8.0f, [&](int, double t) {
    const double pi2 = 2.0 * kPi;
    const int bar = static_cast<int>(t / (4 * kBeat)) % 4;
    const double inBeat = std::fmod(t, kBeat);

    const double inEighth = std::fmod(t, kBeat / 2);
    const double bassHz = hz(110.0, kRoot[bar] + (static_cast<int>(t / (kBeat / 2)) % 2 == 1 ? 12 : 0));
    const float bass = 0.32f * pluck(inEighth, kBeat / 2) * float(std::sin(pi2 * bassHz * inEighth));

    const double inSixteenth = std::fmod(t, kBeat / 4);
    const int step = static_cast<int>(t / (kBeat / 4)) % 8;
    const int tones[4] = {0, kThird[bar], 7, 12};
    const double leadHz = hz(440.0, kRoot[bar] + tones[kArpeggio[step]]);
    const double ph = pi2 * leadHz * inSixteenth;
    const float lead = 0.18f * pluck(inSixteenth, kBeat / 4) * float(std::sin(ph) + 0.3 * std::sin(3 * ph));

    // The kick falls from about 120 Hz to 50 Hz in its first few hundredths of a second.
    const double kickPhase = pi2 * (50.0 * inBeat + 70.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0);
    const float kick = 0.5f * float(std::exp(-inBeat * 18.0) * std::min(1.0, inBeat * 800.0) * std::sin(kickPhase));

    const double sinceHat = inBeat - kBeat / 2;
    const float hat = sinceHat >= 0 ? 0.12f * float(std::exp(-sinceHat * 70.0)) * noise.Next() : 0.0f;
    return bass + lead + kick + hat;
  });
}

struct Entry {
  const char* name;
  AudioClipRef (*make)();
};
constexpr Entry kClips[] = {
    {"engine_loop", [] { return EngineLoop(); }},
    {"engine_start", [] { return EngineStart(); }},
    {"skid_loop", [] { return SkidLoop(); }},
    {"crash_1", [] { return Crash("crash_1", 0.8f, 41, 60.0f); }},
    {"crash_2", [] { return Crash("crash_2", 1.1f, 43, 45.0f); }},
    {"gear_shift_1", [] { return GearShift("gear_shift_1", 0.15f, 53, 900.0f); }},
    {"gear_shift_2", [] { return GearShift("gear_shift_2", 0.2f, 59, 700.0f); }},
    {"menu_music", [] { return MenuMusic(); }},
};

}  // namespace

AudioClipRef GenerateClip(std::string_view name) {
  for (const Entry& e : kClips)
    if (name == e.name) return e.make();
  return nullptr;
}

std::vector<std::string> GeneratedClipNames() {
  std::vector<std::string> out;
  for (const Entry& e : kClips) out.emplace_back(e.name);
  return out;
}

}  // namespace moto
