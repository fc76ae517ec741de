#pragma once

// Positional audio as state: clips hold their samples, sources hold what a speaker would play
// (clip, volume, pitch, loop, distances, play position). Nothing here makes a sound; the viewer
// may mix the sources, headless runs and tests read them.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto {

/// A sound: mono samples in -1..1 at `frequency` samples per second.
struct AudioClip {
  std::string name;
  int frequency = 22050;       ///< samples per second
  std::vector<float> samples;  ///< mono, -1..1
  /// Seconds the clip plays at pitch 1.
  float length() const {
    return frequency > 0 ? static_cast<float>(samples.size()) / static_cast<float>(frequency) : 0.0f;
  }
};
/// Clips are shared: every source and every bike copy that names one points at the same samples.
using AudioClipRef = std::shared_ptr<const AudioClip>;

/// Scenes name clips by their generated names (audio_clips.h); null clears the field.
template <>
struct FieldCodec<AudioClipRef> {
  static const char* Kind() { return "audio clip"; }
  static void Load(AudioClipRef& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const AudioClipRef& f);
};

/// A speaker in the scene. The volume is limited to 0..1 by the source itself, so callers that
/// fade by subtracting stop at silence and loud targets play at full volume.
class AudioSource : public Component {
 public:
  MOTO_COMPONENT(AudioSource)
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void Update() override;

  AudioClipRef clip;
  float pitch = 1;            ///< playback speed factor; 1 plays the clip as recorded
  bool loop = false;
  float minDistance = 1;      ///< metres within which the source plays at full volume
  float maxDistance = 500;    ///< metres beyond which it no longer fades
  float spatialBlend = 0;     ///< 0 plain stereo, 1 fully positional
  bool playOnAwake = true;    ///< starts playing when the object becomes active

  float volume() const { return volume_; }
  /// Limited to 0..1.
  void SetVolume(float v);
  /// Starts from the beginning; without a clip nothing plays.
  void Play();
  void Stop();
  /// Holds the sound where it is; UnPause goes on from there. A source that is not playing
  /// stays as it is.
  void Pause();
  void UnPause();
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  /// Seconds into the clip.
  float time() const { return time_; }

 private:
  float volume_ = 1;
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
};

}  // namespace moto
