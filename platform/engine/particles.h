#pragma once

// Particle effects as state: whether a system plays and how much it emits. The viewer draws them;
// the game only switches them.

#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto {

/// A particle system that is started and stopped as a whole.
class ParticleSystem : public Component {
 public:
  MOTO_COMPONENT(ParticleSystem)
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void Update() override;

  bool playOnAwake = true;
  bool loop = true;
  float duration = 5;       ///< seconds one cycle lasts; a system that does not loop stops after it
  float emissionRate = 10;  ///< particles per second while playing
  float startLifetime = 1;  ///< seconds each particle lives

  /// Starts emitting; a system that already plays keeps its cycle.
  void Play();
  /// Ends emission; particles already out live on in a viewer.
  void Stop();
  bool isPlaying() const { return playing_; }
  /// Particles emitted since the system was last started (for viewers and tests).
  float emitted() const { return emitted_; }

 private:
  bool playing_ = false;
  float time_ = 0;
  float emitted_ = 0;
};

/// The older emitter kind, switched by its `emit` flag alone.
class ParticleEmitter : public Component {
 public:
  MOTO_COMPONENT(ParticleEmitter)
  void Fields(FieldVisitor& v) override;

  bool emit = true;
  float minEmission = 10;  ///< fewest particles per second
  float maxEmission = 20;  ///< most particles per second
  float minEnergy = 1;     ///< shortest particle life, seconds
  float maxEnergy = 2;     ///< longest particle life, seconds
};

}  // namespace moto
