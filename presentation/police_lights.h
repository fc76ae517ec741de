#pragma once

#include <vector>

#include "bike/zelvo_torvane.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/routine.h"

namespace moto::presentation {

/// Drives a police bike's lamps: the brake light follows the controller's braking flag, keys L
/// and G switch the headlight and the siren, and while the siren is on three routines flash the
/// main flashers, the signal lamps (right, then left) and the miscellaneous lamps.
///
/// A lamp is lit when its lens (the renderer on the lamp's object) uses the lit shader and its
/// first light source (on it or below it) is on, and dark with the plain shader and the light off.
class ZelvoPoliceLights : public Component {
 public:
  MOTO_COMPONENT(ZelvoPoliceLights)
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void Update() override;

  Ref<GameObject> dummyIllumin;                      ///< its lens material's shader is the lit one; may be empty
  const Shader* illumin = nullptr;                   ///< lit lens shader, chosen at start
  const Shader* defaultShader = nullptr;             ///< plain lens shader, "Bumped Specular"
  Ref<bike::ZelvoTorvane> motorScript;               ///< the controller on this object, taken at start
  Ref<GameObject> headLight;                         ///< the headlamp, switched by key L
  Ref<GameObject> brakeLight;                        ///< lit while the controller brakes
  std::vector<Ref<GameObject>> lights;               ///< main flashers, in flashing order
  std::vector<Ref<GameObject>> rightSignals;         ///< in flashing order
  std::vector<Ref<GameObject>> leftSignals;          ///< in flashing order
  std::vector<Ref<GameObject>> miscLights;           ///< in flashing order
  bool headLightsOn = false;                         ///< the headlamp is switched on
  bool sirenOn = false;                              ///< looked at only between flashing passes
  // The first light source of each lamp, at the lamp's position in its array; taken at start.
  std::vector<Ref<Light>> lightSources;              ///< first light source of each of `lights`
  std::vector<Ref<Light>> rightSignalsLightSources;  ///< likewise, of `rightSignals`
  std::vector<Ref<Light>> leftSignalsLightSources;   ///< likewise, of `leftSignals`
  std::vector<Ref<Light>> miscLightSources;          ///< likewise, of `miscLights`
  Ref<Light> headLightLightSource;                   ///< first light source of `headLight`

  /// Seconds a flash stays lit, and then dark; a lamp flashes four times per pass.
  static constexpr float kFlashSeconds = 0.05f;
  static constexpr int kFlashesPerLamp = 4;

 private:
  using Lamps = std::vector<Ref<GameObject>> ZelvoPoliceLights::*;
  using Sources = std::vector<Ref<Light>> ZelvoPoliceLights::*;
  struct Group {
    Lamps lamps;
    Sources sources;
  };
  enum class Pause { OneSecond, EndOfFrame };

  /// Waits its pause, then, if the siren is on, flashes every lamp of its groups in order; then
  /// begins again. Each pass is whole: the siren is only looked at before it.
  Routine Flashing(Pause pause, std::vector<Group> groups);
  void SetLit(GameObject* lamp, Light* source, bool lit);
  void SetLens(GameObject* lamp, const Shader* shader);
};

}  // namespace moto::presentation
