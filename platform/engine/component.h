#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace moto {

class GameObject;
class Transform;
class World;
class FieldVisitor;
class Time;
class Input;
class Preferences;
class Log;
class Random;
// Defined by the physics layer; the engine only passes them to the hooks.
class Collider;
struct Collision;

/// Gives each component class its registered type name (the name scenes use for it).
#define MOTO_COMPONENT(Type)                                   \
  static constexpr std::string_view kTypeName = #Type;         \
  std::string_view TypeName() const override { return kTypeName; }

/// The per-frame hooks a component class overrides, so phases pass over the others cheaply.
enum ComponentHook : std::uint8_t {
  kHookStart = 1,
  kHookFixedUpdate = 2,
  kHookUpdate = 4,
  kHookAnimatorIK = 8,
  kHookLateUpdate = 16,
  kHookAll = 31,
};

/// A behaviour attached to a game object. The World calls the hooks in the order of its frame
/// (world.h); components run in creation order within each phase.
class Component : public Tracked {
 public:
  ~Component() override;

  virtual std::string_view TypeName() const = 0;
  /// Declares the fields that scenes may set (and dumps and checks read), and the methods that
  /// scene buttons may call. Declare them in the class's declaration order.
  virtual void Fields(FieldVisitor&) {}

  // Hooks, in the order a component first meets them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void OnAnimatorIK(int /*layer*/) {}
  virtual void LateUpdate() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  World& world() const;
  Time& time() const;
  Input& input() const;
  Preferences& prefs() const;
  Log& log() const;
  Random& random() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  /// Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }

  /// Runs the routine's first stage at once; the World resumes it later. It ends with this
  /// component (or its object's deactivation) unless it finishes first.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  /// The hooks of ComponentHook that class T overrides (a hook T only inherits from Component
  /// names a member of Component).
  template <class T>
  static constexpr std::uint8_t HooksOf() {
    std::uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Start), void (Component::*)()>) m |= kHookStart;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kHookFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnAnimatorIK), void (Component::*)(int)>) m |= kHookAnimatorIK;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kHookLateUpdate;
    return m;
  }
  bool Hooks(std::uint8_t hook) const { return (hooks_ & hook) != 0; }

 private:
  friend class GameObject;
  friend class World;
  friend class SceneLoader;
  friend class ComponentRegistry;
  std::uint8_t hooks_ = kHookAll;  // a component made some other way gets every call
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
};

}  // namespace moto
