#pragma once

// Light sources as state. A light is switched on and off through its component's enabled flag,
// as any component is; the viewer lights the scene with the enabled ones.

#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"

namespace moto {

enum class LightType { Point, Spot, Directional };

/// Scenes write the type as "Point", "Spot" or "Directional".
template <>
struct FieldCodec<LightType> {
  static const char* Kind() { return "light type"; }
  static void Load(LightType& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const LightType& f);
};

/// Scenes write the kind as "lightType" (the entry's own "type" key names the component), and
/// may write "on": false for a light that starts switched off.
class Light : public Component {
 public:
  MOTO_COMPONENT(Light)
  void Fields(FieldVisitor& v) override;
  void Awake() override;

  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1;   ///< brightness factor, 0 is dark; code may fade it
  float range = 10;      ///< metres a point or spot light reaches
  float spotAngle = 30;  ///< full cone angle of a spot light, degrees
  /// Whether the light is switched on when its scene loads; afterwards enabled() tells.
  bool on = true;
};

}  // namespace moto
