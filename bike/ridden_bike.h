#pragma once

// What the race bike (ZelvoTorvane) and the keyboard bike (ZelvoTorvane1) have alike as members:
// the frame, the crash sound, and the steps whose bodies are the same for both. A bike class
// derives from RiddenBike<its component base, itself> and keeps what differs: Start, FixedUpdate,
// Inputs, Engine, WheelAlign and Smoke. Each member here hands the bike to its step in
// bike_steps.h; they are compiled once, for the two bikes, in ridden_bike.cpp.

#include <string>

#include "bike/drive_fields.h"
#include "platform/engine/audio.h"
#include "platform/engine/routine.h"

namespace moto {
struct Collision;
}

namespace moto::bike {

template <class Base, class Bike>
class RiddenBike : public Base, public ZelvoBodyFields, public ZelvoDriveFields {
 public:
  /// Each frame: WheelAlign, Lean, then the gear-shift sounds whose clip has played go idle.
  void Update() override;
  /// The crash sound on a hard enough impact against anything but the bike's own parent.
  void OnCollisionEnter(const Collision& collision) override;

  void Braking();
  void ShiftGears();
  Routine ChangingGear(int gear);
  void Lean();
  void SoundsInitialize();
  Ref<AudioSource> CreateAudioSource(const std::string& audioName, float minDistance, float volume,
                                     const AudioClipRef& audioClip, bool loop, bool playNow, bool destroyAfterFinished);
  void SmokeInit();
  void SkidAudio();

 private:
  Bike& self() { return static_cast<Bike&>(*this); }
};

}  // namespace moto::bike
