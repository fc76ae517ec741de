#pragma once

#include <memory>

namespace moto {

/// Base of everything a scene can refer to (game objects, components). Its life token lets a
/// `Ref` tell that the target was destroyed, the way a scene reference reads as empty once its
/// object is gone.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() = default;

  std::weak_ptr<char> life() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

/// A reference to a scene object or component that reads as empty once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { reset(target); }  // NOLINT: a pointer reads naturally as a reference
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.ptr_), life_(other.life_) {}

  void reset(T* target = nullptr) {
    ptr_ = target;
    life_ = target ? static_cast<const Tracked*>(target)->life() : std::weak_ptr<char>{};
  }
  T* get() const { return life_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

}  // namespace moto
