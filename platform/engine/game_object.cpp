#include "platform/engine/game_object.h"

#include <array>
#include <vector>

#include "platform/engine/world.h"

namespace moto {

GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(&world), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::RefreshActive() {
  const Transform* parent = transform_.parent();
  // Reads the parent's cached flag, so a parent must be refreshed before its children; the
  // recursion below goes in that order.
  activeInHierarchy_ = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
  for (Transform* c : transform_.children()) c->gameObject().RefreshActive();
}

void GameObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  const bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  RefreshActive();
  const bool nowActive = activeInHierarchy();
  if (wasActive == nowActive || !registered_) return;
  // Children under an inactive parent change state too; walk the subtree in order (a lone
  // object, the common case, needs no list).
  auto change = [&](GameObject& o) {
    if (nowActive) {
      world_->Wake(o);
      return;
    }
    for (auto& c : o.components_) {
      world_->routines().StopAll(c.get());
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
    }
  };
  if (transform_.children().empty()) {
    change(*this);
    return;
  }
  // The whole subtree is listed before any of it changes, since OnDisable may move objects. A
  // panel's subtree fits on the stack; only a larger one takes the rest from the heap.
  constexpr std::size_t kOnStack = 64;
  std::array<GameObject*, kOnStack> near;
  std::vector<GameObject*> far;
  std::size_t count = 0;
  auto at = [&](std::size_t i) { return i < kOnStack ? near[i] : far[i - kOnStack]; };
  auto add = [&](GameObject* o) {
    if (count < kOnStack)
      near[count] = o;
    else
      far.push_back(o);
    ++count;
  };
  add(this);
  for (std::size_t i = 0; i < count; ++i)
    for (Transform* c : at(i)->transform_.children())
      if (c->gameObject().activeSelf_) add(&c->gameObject());
  for (std::size_t i = 0; i < count; ++i) change(*at(i));
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
  component->gameObject_ = this;
  Component& c = *component;
  components_.push_back(std::move(component));
  if (registered_) {
    world_->components_.push_back(&c);
    world_->hookListsStale_ = true;
    if (activeInHierarchy()) world_->Wake(*this);
  }
  return c;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  for (const auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

std::string GameObject::path() const {
  std::string p = name;
  for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
  return p;
}

}  // namespace moto
