#pragma once

// The race's pause: while the panel that carries it is shown, the phone's game time stands still
// (the race clock, the countdown, the bikes and every timed routine wait) and the sounds that were
// playing are held; hiding the panel, or leaving the scene, lets everything go on from there.

#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/fields.h"

namespace moto::frontend {

class PauseHold : public Component {
 public:
  MOTO_COMPONENT(PauseHold)
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  /// Whether showing the panel holds the game. An online race goes on on the other phones, so
  /// its scene turns this off and the panel is only a menu there.
  bool hold = true;

  bool holding() const { return holding_; }

 private:
  void Release();
  bool holding_ = false;
  float timeScale_ = 1;  // the game's pace before the hold, given back on release
  std::vector<Ref<AudioSource>> held_;
};

}  // namespace moto::frontend
