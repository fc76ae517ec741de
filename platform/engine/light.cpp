/*
 * Reads and writes a light's settings and applies its starting state. Fields ties each value to
 * its scene key, the codec turns the type into a word and back, and Awake acts on the loaded value
 * of on.
 */
#include "platform/engine/light.h"

namespace moto {

void FieldCodec<LightType>::Load(LightType& f, const nlohmann::json& j, LoadContext& ctx) {
  // A value that is not a string becomes an empty name, so it fails like a misspelt type.
  const std::string name = j.is_string() ? j.get<std::string>() : std::string();
  if (name == "Point")
    f = LightType::Point;
  else if (name == "Spot")
    f = LightType::Spot;
  else if (name == "Directional")
    f = LightType::Directional;
  else
    ctx.Fail("expected a light type \"Point\", \"Spot\" or \"Directional\"");
}

nlohmann::json FieldCodec<LightType>::Dump(const LightType& f) {
  switch (f) {
    case LightType::Spot: return "Spot";
    case LightType::Directional: return "Directional";
    case LightType::Point: break;
  }
  return "Point";
}

void Light::Fields(FieldVisitor& v) {
  v("lightType", type);
  v("color", color);
  v("intensity", intensity);
  v("range", range);
  v("spotAngle", spotAngle);
  v("on", on);
}

void Light::Awake() {
  // Before the first OnEnable, so a light written as off never shines for a frame.
  if (!on) SetEnabled(false);
}

}  // namespace moto
