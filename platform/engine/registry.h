#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace moto {

/// The component types that scenes may name, by their type names. It holds code, not state: a
/// program builds one (every game folder adds its types) and hands it to each World it makes.
class ComponentRegistry {
 public:
  using Factory = std::unique_ptr<Component> (*)();

  template <class T>
  void Register() {
    Add(T::kTypeName, [] {
      std::unique_ptr<Component> c(new T());
      c->hooks_ = Component::HooksOf<T>();
      return c;
    });
  }
  void Add(std::string_view typeName, Factory factory);
  /// Null for an unknown name.
  std::unique_ptr<Component> Create(std::string_view typeName) const;
  bool Has(std::string_view typeName) const;
  std::vector<std::string> names() const;

  /// A name that code finds objects by: a scene holding two objects of that name is refused as
  /// it loads, since which of them a lookup finds would be a matter of luck.
  void RequireUniqueName(std::string_view objectName) { uniqueNames_.emplace(objectName); }
  const std::set<std::string, std::less<>>& uniqueNames() const { return uniqueNames_; }

 private:
  std::map<std::string, Factory, std::less<>> factories_;
  std::set<std::string, std::less<>> uniqueNames_;
};

/// The engine's own components (UI widgets, audio, rendering state).
void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace moto
