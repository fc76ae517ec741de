#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace moto {
class World;
class AudioSource;
}

namespace moto::render {

/// Plays a phone's audio sources: each frame it mixes that frame's length of every playing
/// source (clip, pitch, volume, fading with distance from the camera for positional sources) and
/// queues it for the sound card, from the main thread.
class AudioOutput {
 public:
  AudioOutput();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  bool open() const { return device_ != 0; }
  void Mix(World& world, float dt);

 private:
  std::uint32_t device_ = 0;
  int rate_ = 44100;
  std::vector<float> buffer_;
  // Where each source's mix left off, in clip seconds, so the sound is continuous between frames.
  std::unordered_map<const AudioSource*, double> cursors_;
};

}  // namespace moto::render
