/*
 * Lets a component reach its world's services through its game object, and pairs OnEnable with
 * OnDisable as the component is switched. gameObject_ is null until Attach sets it after
 * construction, so constructors cannot use these shortcuts. Coroutines are registered under the
 * component itself, which lets it stop all of its own at once.
 */
#include "platform/engine/component.h"

#include "platform/engine/world.h"

namespace moto {

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
Time& Component::time() const { return world().time(); }
Input& Component::input() const { return world().input(); }
Preferences& Component::prefs() const { return world().prefs(); }
Log& Component::log() const { return world().log(); }
Random& Component::random() const { return world().random(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!gameObject_->registered_ || !gameObject_->activeInHierarchy()) return;
  if (enabled_ && awoken_ && !enabledCalled_) {
    // Set before the hook runs, so an OnEnable that disables its own component still gets the
    // matching OnDisable.
    enabledCalled_ = true;
    OnEnable();
  } else if (!enabled_ && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  World& w = world();
  return w.routines().Start(this, std::move(routine), w.time().time(), w.time().frameCount());
}

void Component::StopCoroutine(RoutineHandle handle) { world().routines().Stop(handle); }

void Component::StopAllCoroutines() { world().routines().StopAll(this); }

}  // namespace moto
