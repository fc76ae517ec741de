/*
 * Opens a mono float output device and sums the playing sources into one block of samples per mix,
 * which SDL plays from its queue. If the device cannot be opened, device_ stays 0 and Mix returns
 * at once, so the program runs silent. Play positions carry over between mixes in cursors_, which
 * is rebuilt by each mix.
 */
#include "platform/render/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/world.h"

namespace moto::render {

AudioOutput::AudioOutput() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return;
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void AudioOutput::Mix(World& world, float dt) {
  if (!device_ || dt <= 0) return;
  // Keep about a tenth of a second queued: enough to ride out a slow frame, little lag.
  if (SDL_GetQueuedAudioSize(device_) > static_cast<Uint32>(rate_ / 10 * sizeof(float))) return;
  const std::size_t n = static_cast<std::size_t>(dt * static_cast<float>(rate_));
  buffer_.assign(n, 0.0f);
  Vector3 listener;
  if (auto* camera = world.FindObjectOfType<Camera>()) listener = camera->transform().position();
  std::unordered_map<const AudioSource*, double> next;
  for (AudioSource* s : world.FindObjectsOfType<AudioSource>()) {
    if (!s->isPlaying() || !s->clip || s->clip->samples.empty() || s->clip->frequency <= 0) continue;
    float gain = s->volume();
    if (s->spatialBlend > 0) {
      const float d = math::Distance(s->transform().position(), listener);
      const float fade = d <= s->minDistance ? 1.0f : s->minDistance / d;  // inverse distance roll-off
      // With minDistance 5 and distance 20, fade is 0.25; a spatialBlend of 0.5 then scales the
      // gain by 0.625.
      gain *= math::Lerp(1.0f, fade, s->spatialBlend);
    }
    const AudioClip& clip = *s->clip;
    auto it = cursors_.find(s);
    double at = it != cursors_.end() ? it->second : s->time();
    // Clip samples per output sample: a 22050 Hz clip at pitch 1 on a 44100 Hz device steps by
    // 0.5, so each sample is used twice.
    const double step = static_cast<double>(s->pitch) * clip.frequency / rate_;
    double pos = at * clip.frequency;
    const double length = static_cast<double>(clip.samples.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (pos >= length) {
        // A finished clip keeps its end position, so it adds nothing more while its source still
        // reports playing.
        if (!s->loop) break;
        pos = std::fmod(pos, length);
      }
      buffer_[i] += gain * clip.samples[static_cast<std::size_t>(pos)];
      pos += step;
    }
    next[s] = pos / clip.frequency;
  }
  // Sources not mixed this time lose their cursor and begin from time() when next heard.
  cursors_.swap(next);
  for (float& v : buffer_) v = std::clamp(v, -1.0f, 1.0f);
  SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(float)));
}

}  // namespace moto::render
