/*
 * Advances a particle system's clock and emission total on each update while it plays, and names
 * the settings of both emitter kinds as fields.
 */
#include "platform/engine/particles.h"

#include "platform/engine/time.h"

namespace moto {

void ParticleSystem::Fields(FieldVisitor& v) {
  v("playOnAwake", playOnAwake);
  v("loop", loop);
  v("duration", duration);
  v("emissionRate", emissionRate);
  v("startLifetime", startLifetime);
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  if (!playing_) return;
  const float dt = time().deltaTime();
  time_ += dt;
  // The total stays fractional so short frames still count: 10 per second over a 0.02 s frame adds
  // 0.2.
  emitted_ += emissionRate * dt;
  if (!loop && time_ >= duration) playing_ = false;
}

void ParticleSystem::Play() {
  if (playing_) return;
  playing_ = true;
  time_ = 0;
  emitted_ = 0;
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleEmitter::Fields(FieldVisitor& v) {
  v("emit", emit);
  v("minEmission", minEmission);
  v("maxEmission", maxEmission);
  v("minEnergy", minEnergy);
  v("maxEnergy", maxEnergy);
}

}  // namespace moto
