/*
 * Start settles the two lens shaders and caches the light sources, then launches three endless
 * routines that flash lamps while `sirenOn` is set. Update runs beside them, driving the brake
 * lamp and turning key presses into the flags. Both paths change lenses through SetLens, so the
 * shaders have to be chosen before the routines start.
 */
#include "presentation/police_lights.h"

#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"

namespace moto::presentation {

namespace {

Light* FirstLightSource(const GameObject* lamp) { return lamp ? lamp->GetComponentInChildren<Light>() : nullptr; }

// Keeps one entry per lamp, null where a lamp or its light is missing, so that index i means the
// same lamp in both arrays.
std::vector<Ref<Light>> LightSourcesOf(const std::vector<Ref<GameObject>>& lamps) {
  std::vector<Ref<Light>> sources(lamps.size());
  for (std::size_t i = 0; i < lamps.size(); ++i) sources[i] = FirstLightSource(lamps[i].get());
  return sources;
}

}  // namespace

void ZelvoPoliceLights::Fields(FieldVisitor& v) {
  v("dummyIllumin", dummyIllumin);
  v("headLight", headLight);
  v("brakeLight", brakeLight);
  v("lights", lights);
  v("rightSignals", rightSignals);
  v("leftSignals", leftSignals);
  v("miscLights", miscLights);
  v("headLightsOn", headLightsOn);
  v("sirenOn", sirenOn);
}

void ZelvoPoliceLights::Start() {
  illumin = nullptr;
  if (dummyIllumin)
    if (auto* r = dummyIllumin->GetComponent<MeshRenderer>(); r && r->sharedMaterial) illumin = r->sharedMaterial->shader();
  // A dummy without a lens material still leaves the lamps a lit shader to switch to.
  if (!illumin) illumin = Shader::Find("Self-Illumin/Specular");
  defaultShader = Shader::Find("Bumped Specular");

  motorScript = gameObject().GetComponent<bike::ZelvoTorvane>();

  lightSources = LightSourcesOf(lights);
  rightSignalsLightSources = LightSourcesOf(rightSignals);
  leftSignalsLightSources = LightSourcesOf(leftSignals);
  miscLightSources = LightSourcesOf(miscLights);
  headLightLightSource = FirstLightSource(headLight.get());

  StartCoroutine(Flashing(Pause::OneSecond, {{&ZelvoPoliceLights::lights, &ZelvoPoliceLights::lightSources}}));
  // Right and left share one routine, so the left side waits for the right to finish: with two
  // lamps a side, 0.8 s each.
  StartCoroutine(Flashing(Pause::EndOfFrame,
                          {{&ZelvoPoliceLights::rightSignals, &ZelvoPoliceLights::rightSignalsLightSources},
                           {&ZelvoPoliceLights::leftSignals, &ZelvoPoliceLights::leftSignalsLightSources}}));
  StartCoroutine(Flashing(Pause::EndOfFrame, {{&ZelvoPoliceLights::miscLights, &ZelvoPoliceLights::miscLightSources}}));
}

void ZelvoPoliceLights::Update() {
  if (motorScript && brakeLight) {
    Light* l = FirstLightSource(brakeLight.get());
    const bool braking = motorScript->brakingNow;
    SetLens(brakeLight.get(), braking ? illumin : defaultShader);
    // The lens switches at once but the light fades: at 0.02 s per frame the factor is 0.2, so
    // braking from dark gives 0.2, then 0.36.
    if (l) l->intensity = math::Lerp(l->intensity, braking ? 1.0f : 0.0f, 10 * time().deltaTime());
  }

  if (input().GetKeyDown("l")) {
    headLightsOn = !headLightsOn;
    SetLit(headLight.get(), headLightLightSource.get(), headLightsOn);
  }

  if (input().GetKeyDown("g")) sirenOn = !sirenOn;
}

// Groups hold pointers to members, not copies of the arrays, so a running pass sees changes made
// to the lists.
Routine ZelvoPoliceLights::Flashing(Pause pause, std::vector<Group> groups) {
  for (;;) {
    // The wait comes before the siren check so that the loop suspends on every turn; with the
    // siren off it would otherwise spin without returning.
    if (pause == Pause::OneSecond)
      co_await Seconds(1);
    else
      co_await EndOfFrame();
    if (!sirenOn) continue;
    for (const Group& g : groups) {
      for (std::size_t i = 0; i < (this->*g.lamps).size(); ++i) {
        // Four flashes of 0.05 s lit and 0.05 s dark take 0.4 s per lamp.
        for (int flash = 0; flash < kFlashesPerLamp; ++flash) {
          // Looked up at each step: a lamp destroyed mid-pass reads as empty and is skipped.
          auto lamp = [&] { return i < (this->*g.lamps).size() ? (this->*g.lamps)[i].get() : nullptr; };
          auto source = [&] { return i < (this->*g.sources).size() ? (this->*g.sources)[i].get() : nullptr; };
          SetLit(lamp(), source(), true);
          co_await Seconds(kFlashSeconds);
          SetLit(lamp(), source(), false);
          co_await Seconds(kFlashSeconds);
        }
      }
    }
  }
}

// Lens and light are handled separately, so a lamp without a light source still changes its lens.
void ZelvoPoliceLights::SetLit(GameObject* lamp, Light* source, bool lit) {
  SetLens(lamp, lit ? illumin : defaultShader);
  if (source) source->SetEnabled(lit);
}

void ZelvoPoliceLights::SetLens(GameObject* lamp, const Shader* shader) {
  if (!lamp) return;
  // Changes the renderer's own material, so other objects sharing it keep their shader.
  if (auto* r = lamp->GetComponent<MeshRenderer>()) r->material().SetShader(shader);
}

}  // namespace moto::presentation
