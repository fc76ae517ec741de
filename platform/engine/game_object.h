#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/ref.h"
#include "platform/engine/transform.h"

namespace moto {

class World;

/// A named node of a scene: tag, layer, active flag, transform and components.
class GameObject : public Tracked {
 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  World& world() const { return *world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  /// Active itself and under active parents (kept up to date as activation and parents change).
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Activation runs OnEnable (and Awake the first time) on its components, deactivation
  /// OnDisable and stops their routines.
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }
  bool destroyed() const { return destroyed_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->hooks_ = Component::HooksOf<T>();
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  /// Adds an already constructed component (from the registry).
  Component& Attach(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  Component* GetComponent(std::string_view typeName) const;
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (auto* t = child->gameObject().GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : transform_.children()) child->gameObject().GetComponentsInChildren(out);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// Path of names from the scene root, separated by '/'.
  std::string path() const;

 private:
  friend class World;
  friend class Component;
  friend class SceneLoader;
  friend class Transform;
  World* world_;
  Transform transform_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  // Recomputes activeInHierarchy_ for this object and everything below it.
  void RefreshActive();
  bool destroyed_ = false;
  bool registered_ = false;  // known to the World's phase lists
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace moto
