/*
 * Maps type names to factory functions, so a component can be built from its name alone.
 */
#include "platform/engine/registry.h"

#include <cassert>

namespace moto {

void ComponentRegistry::Add(std::string_view typeName, Factory factory) {
  // emplace keeps the first factory when a name repeats; the assert needs a build without NDEBUG.
  const bool added = factories_.emplace(std::string(typeName), factory).second;
  assert(added && "component type registered twice");
  (void)added;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) const {
  auto it = factories_.find(typeName);
  return it == factories_.end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view typeName) const { return factories_.find(typeName) != factories_.end(); }

// Sorted by name, as the map iterates in key order.
std::vector<std::string> ComponentRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : factories_) out.push_back(name);
  return out;
}

}  // namespace moto
