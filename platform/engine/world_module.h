#pragma once

#include <stdexcept>
#include <string>

namespace moto {

class GameObject;

/// A layer that fills one of the World's slots (physics, network, ads). The World calls it at the
/// fixed points of its frame; the engine core knows nothing else of it.
class WorldModule {
 public:
  virtual ~WorldModule() = default;
  /// Frame phase 1: deliver what arrived (the network holds it back while a scene loads).
  virtual void FrameBegin() {}
  /// Frame phase 3, after every FixedUpdate: advance the simulation by one fixed step.
  virtual void FixedStep(float /*dt*/) {}
  /// Frame phase 3, after the step: trigger and collision callbacks.
  virtual void FixedStepCallbacks() {}
  /// Frame phase 7, after the end-of-frame routines: send what the frame produced.
  virtual void FrameEnd() {}
  /// Frame phase 8: the object is about to be freed.
  virtual void ObjectDestroyed(GameObject& /*object*/) {}
  /// Frame phase 8: a new scene's objects exist and have woken.
  virtual void SceneLoaded() {}
};

/// The one rule of the slots, the same for every layer: its `Find(world)` gives the module or
/// null, for code that carries on without it (a component on a phone assembled without that
/// layer does nothing); its `Of(world)` gives the module to code that cannot work without it, and
/// a phone assembled without it is a mistake in the assembly, reported by std::logic_error.
template <class Module>
Module& RequireSlot(Module* module, const char* what) {
  if (!module) throw std::logic_error(std::string("this phone was assembled without ") + what);
  return *module;
}

}  // namespace moto
