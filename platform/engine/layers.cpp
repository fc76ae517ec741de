/*
 * Translates between layer names and numbers by scanning one small table in either direction. A
 * number without an entry, such as 3, gives an empty view, and an unlisted name gives -1.
 */
#include "platform/engine/layers.h"

#include <array>
#include <utility>

namespace moto {
namespace {
constexpr std::array<std::pair<int, std::string_view>, 6> kNames{{
    {Layers::kDefault, "Default"},
    {1, "TransparentFX"},
    {Layers::kIgnoreRaycast, "Ignore Raycast"},
    {Layers::kWater, "Water"},
    {Layers::kUI, "UI"},
    {Layers::kBike, "Bike"},
}};
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  for (const auto& [n, s] : kNames)
    if (s == name) return n;
  return -1;
}

std::string_view Layers::LayerToName(int layer) {
  for (const auto& [n, s] : kNames)
    if (n == layer) return s;
  return {};
}

}  // namespace moto
