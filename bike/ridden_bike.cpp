/*
 * Hands the frame and collision callbacks, and the steps both bikes share, to functions in steps,
 * passing the concrete bike instead of this base. The static downcast in self() gives those
 * functions access to members the base does not declare, such as rigid. Both bike headers are
 * included because the downcast needs complete types where the bodies are instantiated.
 */
#include "bike/ridden_bike.h"

#include "bike/bike_steps.h"
#include "bike/zelvo_torvane.h"
#include "bike/zelvo_torvane1.h"

namespace moto::bike {

template <class Base, class Bike>
void RiddenBike<Base, Bike>::Update() {
  // WheelAlign belongs to the concrete bike, not to this template, so it must be called through
  // self(); the race bike's version also places fx.
  self().WheelAlign();
  Lean();
  steps::IdleFinishedSounds(self());
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::OnCollisionEnter(const Collision& collision) {
  steps::CrashSound(self(), collision);
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::Braking() {
  steps::Braking(self());
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::ShiftGears() {
  steps::ShiftGears(self());
}

template <class Base, class Bike>
Routine RiddenBike<Base, Bike>::ChangingGear(int gear) {
  return steps::ChangingGear(self(), gear);
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::Lean() {
  steps::Lean(self());
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::SoundsInitialize() {
  steps::SoundsInitialize(self());
}

template <class Base, class Bike>
Ref<AudioSource> RiddenBike<Base, Bike>::CreateAudioSource(const std::string& audioName, float minDistance,
                                                           float volume, const AudioClipRef& audioClip, bool loop,
                                                           bool playNow, bool destroyAfterFinished) {
  return steps::CreateAudioSource(self(), audioName, minDistance, volume, audioClip, loop, playNow,
                                  destroyAfterFinished);
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::SmokeInit() {
  steps::SmokeInit(self());
}

template <class Base, class Bike>
void RiddenBike<Base, Bike>::SkidAudio() {
  steps::SkidAudio(self());
}

// The bodies above are visible only here, so a further bike needs its own line or it will not
// link. Each pair must match the base the bike class derives from.
template class RiddenBike<net::NetworkedBehaviour, ZelvoTorvane>;
template class RiddenBike<Component, ZelvoTorvane1>;

}  // namespace moto::bike
