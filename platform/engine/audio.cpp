/*
 * Keeps the play state of sound sources and reads and writes their clips as names in JSON. Play,
 * Stop, Pause and UnPause set the flags and the position; Update moves the position by the frame's
 * time until the clip ends or wraps.
 */
#include "platform/engine/audio.h"

#include <cmath>

#include "platform/engine/audio_clips.h"
#include "platform/engine/time.h"

namespace moto {

void FieldCodec<AudioClipRef>::Load(AudioClipRef& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    f.reset();
    return;
  }
  if (!j.is_string()) ctx.Fail("expected an audio clip name");
  const std::string name = j.get<std::string>();
  f = GenerateClip(name);
  if (!f) ctx.Fail("no audio clip named \"" + name + "\"");
}

nlohmann::json FieldCodec<AudioClipRef>::Dump(const AudioClipRef& f) {
  return f ? nlohmann::json(f->name) : nlohmann::json();
}

void AudioSource::Fields(FieldVisitor& v) {
  v("clip", clip);
  v("volume", volume_);
  v("pitch", pitch);
  v("loop", loop);
  v("minDistance", minDistance);
  v("maxDistance", maxDistance);
  v("spatialBlend", spatialBlend);
  v("playOnAwake", playOnAwake);
}

void AudioSource::OnEnable() {
  // A scene may write any number into the field; the source never holds one outside 0..1.
  SetVolume(volume_);
  // Enabling the component again also comes through here, so the sound restarts from 0.
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  if (!playing_ || !clip) return;
  time_ += Component::time().deltaTime() * std::abs(pitch);
  const float length = clip->length();
  if (time_ < length) return;
  // An empty clip stops even when looping, since fmod by 0 would give NaN.
  if (loop && length > 0) {
    // Keeps the overshoot: 1.02 s into a 1 s loop becomes 0.02 s.
    time_ = std::fmod(time_, length);
  } else {
    playing_ = false;
    time_ = 0;
  }
}

// NaN fails both comparisons, so it needs its own test.
void AudioSource::SetVolume(float v) { volume_ = v < 0 ? 0 : (v > 1 ? 1 : (std::isnan(v) ? 0 : v)); }

void AudioSource::Play() {
  time_ = 0;
  playing_ = clip != nullptr;
  paused_ = false;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = clip != nullptr;
}

}  // namespace moto
