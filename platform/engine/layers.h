#pragma once

#include <string_view>

namespace moto {

/// Physics layers by name. The table is fixed: scenes name layers, code tests them by number.
struct Layers {
  static constexpr int kDefault = 0;
  static constexpr int kIgnoreRaycast = 2;
  static constexpr int kWater = 4;
  static constexpr int kUI = 5;
  static constexpr int kBike = 8;
  static constexpr int kCount = 32;

  /// -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  /// Empty for a number with no name.
  static std::string_view LayerToName(int layer);
  /// Mask with every layer but those named.
  static constexpr unsigned AllBut(int layer) { return ~(1u << layer); }
};

}  // namespace moto
