#include "frontend/pause_hold.h"

#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace moto::frontend {

void PauseHold::Fields(FieldVisitor& v) { v("hold", hold); }

void PauseHold::OnEnable() {
  if (!hold || holding_) return;
  holding_ = true;
  timeScale_ = time().timeScale;
  time().timeScale = 0;
  for (AudioSource* source : world().FindObjectsOfType<AudioSource>())
    if (source->isPlaying()) {
      source->Pause();
      held_.emplace_back(source);
    }
}

void PauseHold::OnDisable() { Release(); }

// A scene left while paused (Restart, Menu) must not leave the next one standing still.
void PauseHold::OnDestroy() { Release(); }

void PauseHold::Release() {
  if (!holding_) return;
  holding_ = false;
  time().timeScale = timeScale_;
  for (auto& source : held_)
    if (source) source->UnPause();
  held_.clear();
}

}  // namespace moto::frontend
