#include "apps/moto/check_scenes_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "apps/moto/command.h"
#include "apps/moto/screen_layout_check.h"
#include "frontend/display_settings.h"
#include "frontend/music_setting.h"
#include "game/phone.h"
#include "game/registry.h"
#include "online/bike_names.h"
#include "platform/engine/content_error.h"
#include "platform/engine/input.h"
#include "platform/engine/layers.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "presentation/police_lights.h"
#include "presentation/rider_ik.h"
#include "presentation/wheel_skidmarks.h"
#include "race/level_record.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

/// The bike the offline levels place; the networked copies (online::kBikeTemplates) build on it.
constexpr std::string_view kBikeTemplate = "Police Bike";
/// "l" and the number.
std::string WaypointName(int n) { return scene_names::Waypoint(n).text; }

class Checker {
 public:
  Checker(World& world, std::string file, std::vector<ContractProblem>& problems)
      : world_(world), file_(std::move(file)), problems_(problems) {}

  void Problem(std::string what) { problems_.push_back({file_, std::move(what)}); }

  /// The named object with each listed component type; returns it (null when missing).
  GameObject* Object(std::string_view name, std::initializer_list<std::string_view> components = {}) {
    GameObject* object = world_.Find(name);
    if (!object) {
      Problem("no object \"" + std::string(name) + "\"");
      return nullptr;
    }
    for (std::string_view type : components)
      if (!object->GetComponent(type))
        Problem("object \"" + std::string(name) + "\" has no component " + std::string(type));
    return object;
  }

  /// The first component of that type anywhere in the scene (null, and a problem, when none).
  Component* SomeComponent(std::string_view type) {
    for (Component* c : world_.components())
      if (c->TypeName() == type) return c;
    Problem("no component " + std::string(type) + " anywhere in the scene");
    return nullptr;
  }

  int CountComponents(std::string_view type) {
    int n = 0;
    for (const Component* c : world_.components()) n += c->TypeName() == type;
    return n;
  }

  /// Each name the code looks up is held once: a second would make the lookup a matter of luck.
  void NamesHeldOnce() {
    for (std::string_view name : game::kLookedUpNames) {
      int n = 0;
      for (const auto& object : world_.objects()) n += object->name == name;
      if (n > 1) Problem(std::to_string(n) + " objects named \"" + std::string(name) + "\"");
    }
  }

  /// Waypoints "l1".."lN" without a gap: a missing number ends every bike's progress there.
  /// Each one's forward axis points back along the course, toward the one before it.
  int Waypoints() {
    int count = 0;
    while (world_.Find(WaypointName(count + 1))) ++count;
    if (count == 0) Problem("no waypoint \"l1\"");
    for (int n = count + 2; n <= count + 50; ++n)
      if (world_.Find(WaypointName(n))) {
        Problem("waypoints stop at \"" + WaypointName(count) + "\" but \"" + WaypointName(n) + "\" exists");
        break;
      }
    for (int n = 1; n < count; ++n) {
      const Transform& here = world_.Find(WaypointName(n))->transform();
      const Vector3 ahead = world_.Find(WaypointName(n + 1))->transform().position() - here.position();
      if (math::Dot(here.forward(), ahead) >= 0) {
        Problem("waypoint \"" + WaypointName(n) + "\" faces along the course, not back along it");
        break;
      }
    }
    return count;
  }

  /// A bike root: the controller, its body, its sound, and "Player" colliders two levels below;
  /// every collider of it on the "Bike" layer, which its own wheels' ray casts ignore.
  void Bike(GameObject& root) {
    const std::string name = root.name;
    for (std::string_view type : {"ZelvoTorvane", "Rigidbody", "AudioSource"})
      if (!root.GetComponent(type)) Problem("bike \"" + name + "\" has no component " + std::string(type));
    bool player = false;
    for (Transform* middle : root.transform().children())
      for (Transform* leaf : middle->children())
        if (leaf->gameObject().CompareTag("Player")) {
          player = true;
          if (leaf->gameObject().layer != Layers::kBike)
            Problem("collider \"" + leaf->gameObject().path() + "\" of bike \"" + name + "\" is not on layer \"Bike\"");
        }
    if (!player) Problem("bike \"" + name + "\" has no \"Player\" collider two levels below its root");
    std::vector<Collider*> colliders;
    root.GetComponentsInChildren(colliders);
    for (const Collider* collider : colliders)
      if (collider->gameObject().layer != Layers::kBike && !collider->gameObject().CompareTag("Player"))
        Problem("collider \"" + collider->gameObject().path() + "\" of bike \"" + name + "\" is not on layer \"Bike\"");
    if (!HasDescendant(root.transform(), online::kFollowedBody) && !HasDescendant(root.transform(), online::kRivalBody))
      Problem("bike \"" + name + "\" has no body \"" + online::kFollowedBody + "\" (or \"" + online::kRivalBody + "\")");
  }

  /// What a bike shows: its lamps driven by the police lights, a skid mark emitter on each
  /// wheel, the rider's inverse kinematics with its targets, and the painted body.
  void BikeLooks(GameObject& root) {
    const std::string name = root.name;
    if (const auto* lights = root.GetComponent<presentation::ZelvoPoliceLights>()) {
      Lamp(name, "headLight", lights->headLight.get());
      Lamp(name, "brakeLight", lights->brakeLight.get());
      for (const auto* list : {&lights->lights, &lights->rightSignals, &lights->leftSignals, &lights->miscLights})
        for (const auto& lamp : *list) Lamp(name, "a flashing lamp", lamp.get());
    } else {
      Problem("bike \"" + name + "\" has no component ZelvoPoliceLights");
    }
    std::vector<Component*> all;
    root.GetComponentsInChildren(all);
    int wheels = 0;
    for (const Component* c : all) {
      if (c->TypeName() != "WheelCollider") continue;
      ++wheels;
      const auto* emitter = c->gameObject().GetComponent<presentation::ZelvoWheelSkidmarks>();
      if (!emitter) Problem("wheel \"" + c->gameObject().path() + "\" of bike \"" + name + "\" has no ZelvoWheelSkidmarks");
      else if (!emitter->vehicle) Problem("the skid mark emitter on \"" + c->gameObject().path() + "\" names no vehicle");
    }
    if (wheels == 0) Problem("bike \"" + name + "\" has no WheelCollider");
    std::vector<presentation::ik*> riders;
    root.GetComponentsInChildren(riders);
    if (riders.empty()) Problem("bike \"" + name + "\" has no rider with ik");
    for (const presentation::ik* rider : riders) {
      if (!rider->gameObject().GetComponent("Animator"))
        Problem("rider \"" + rider->gameObject().path() + "\" has ik but no Animator");
      if (!rider->s || !rider->s1 || !rider->j || !rider->j1)
        Problem("rider \"" + rider->gameObject().path() + "\" lacks a grip or foot target");
    }
    for (Transform* child : root.transform().children())
      if ((child->gameObject().name == online::kFollowedBody || child->gameObject().name == online::kRivalBody) &&
          !child->gameObject().GetComponent<MeshRenderer>())
        Problem("\"" + child->gameObject().name + "\" of bike \"" + name + "\" has no MeshRenderer for its paint");
  }

  /// A lamp has a lens (a renderer whose shader the lights switch) and a light source on it or below.
  void Lamp(const std::string& bike, std::string_view role, const GameObject* lamp) {
    if (!lamp) {
      Problem("the police lights of bike \"" + bike + "\" have no " + std::string(role));
      return;
    }
    if (!lamp->GetComponent<MeshRenderer>()) Problem("lamp \"" + lamp->path() + "\" has no MeshRenderer (lens)");
    if (!lamp->GetComponentInChildren<Light>()) Problem("lamp \"" + lamp->path() + "\" has no Light on it or below");
  }

  /// What every race scene draws besides the course: one skid mark manager with its mesh and
  /// renderer, and water whose renderer's shader reads the horizon colour that `s` clears.
  void RaceScenery() {
    const int managers = CountComponents("ZelvoSkidmarks");
    if (managers != 1) Problem(std::to_string(managers) + " skid mark managers (ZelvoSkidmarks), expected 1");
    if (Component* manager = managers ? SomeComponent("ZelvoSkidmarks") : nullptr)
      for (std::string_view type : {"MeshFilter", "MeshRenderer"})
        if (!manager->gameObject().GetComponent(type))
          Problem("the skid mark manager on \"" + manager->gameObject().path() + "\" has no " + std::string(type));
    if (GameObject* water = world_.Find(scene_names::kWater)) {
      if (!water->GetComponent<Collider>()) Problem("\"Daylight Simple Water\" has no collider for the water probes");
      if (water->GetComponent("s")) {
        const auto* renderer = water->GetComponent<MeshRenderer>();
        if (!renderer || !renderer->sharedMaterial || !renderer->sharedMaterial->shader()->HasColor("_horizonColor"))
          Problem("\"Daylight Simple Water\" carries s but no renderer whose shader reads \"_horizonColor\"");
      }
    }
    for (GameObject* camera : world_.FindGameObjectsWithTag("MainCamera"))
      if (!camera->GetComponent("Camera")) Problem("\"" + camera->path() + "\" is tagged \"MainCamera\" but has no Camera");
    NamesHeldOnce();
  }

  static bool HasDescendant(const Transform& t, std::string_view name) {
    for (Transform* child : t.children())
      if (child->gameObject().name == name || HasDescendant(*child, name)) return true;
    return false;
  }

  World& world() { return world_; }

 private:
  World& world_;
  std::string file_;
  std::vector<ContractProblem>& problems_;
};

/// The level set-up on "Plane" with the level number that the race screen's buttons map back
/// to this scene.
void LevelNumber(Checker& c, int level) {
  GameObject* plane = c.Object(scene_names::kLevelObject, {"gk"});
  const auto* record = plane ? plane->GetComponent<race::gk>() : nullptr;
  if (record && record->levelNumber() != level)
    c.Problem("\"Plane\" has level number " + std::to_string(record->levelNumber()) + ", expected " + std::to_string(level));
}

/// A race against the computer's bike with the offline rules: the levels and build position 2.
void CheckOfflineRace(Checker& c) {
  c.Object(scene_names::kLevelObject, {"gk"});
  c.Object(scene_names::kSecondPlane);
  c.Object(scene_names::kStickObject, {"kz1"});
  c.Object(scene_names::kClockText, {"Text", "sj"});
  c.Object(scene_names::kCountdownText, {"Text"});
  c.Object(scene_names::kOrderText, {"Text", "pm"});
  c.Object(scene_names::kSecondLineText, {"Text"});
  for (const char* name : {scene_names::kComputerBike, scene_names::kRiderBike})
    if (GameObject* bike = c.Object(name)) c.Bike(*bike);
  c.Object("motorbike_police");
  for (std::string_view type : {"w", "s1", "wjsl", "sjtb1", "ZelvoSmoothFollow", "ZelvoMouseOrbit", "ZelvoCameraSwitcher"})
    c.SomeComponent(type);
  if (!c.world().FindWithTag("MainCamera")) c.Problem("no object tagged \"MainCamera\"");
  c.Waypoints();
  c.RaceScenery();
}

/// The networked race at build position 1: the phones bring their bikes through `GameM`.
void CheckOnlineRace(Checker& c) {
  c.Object(scene_names::kLevelObject, {"gk"});
  c.Object(scene_names::kStickObject, {"kz1"});
  c.Object(scene_names::kClockText, {"Text", "sj"});
  c.Object(scene_names::kCountdownText, {"Text"});
  for (const char* name : scene_names::kPlaceLines) c.Object(name, {"Text"});
  for (std::string_view type : {"GameM", "wjyl", "wjsl", "ZelvoSmoothFollow", "ZelvoCameraSwitcher"}) c.SomeComponent(type);
  if (!c.world().FindWithTag("MainCamera")) c.Problem("no object tagged \"MainCamera\"");
  c.Waypoints();
  c.RaceScenery();
}

/// The menu: level number 0, the lobby's top panel on "New Prefab", the lobby, the settings
/// buttons with their labels and the music they switch, the paint and the advertising.
void CheckMenu(Checker& c) {
  LevelNumber(c, 0);
  c.Object(scene_names::kLobbyTopPanel, {"LobbyTopPanel"});
  for (std::string_view type : {"LobbyMainPanel", "RPC", "m", "ys", "ad"}) c.SomeComponent(type);
  if (auto* screen = static_cast<frontend::bl*>(c.SomeComponent("bl")); screen && !screen->t)
    c.Problem("the screen shape button (bl) has no label t");
  if (auto* music = static_cast<frontend::sz*>(c.SomeComponent("sz")); music && (!music->t || !music->yy1))
    c.Problem("the music button (sz) lacks its label t or its music source yy1");
  c.NamesHeldOnce();
}

/// The names the code reads input by: the axes, and the keys j, L and G whatever their case.
void CheckInputNames(const game::PhoneOptions& phoneOptions, ComponentRegistry& registry, std::vector<ContractProblem>& problems) {
  auto phone = game::MakePhone(registry, phoneOptions);
  ScriptedInput input([](World&, InputState& s) {
    s.vertical = 1;
    s.horizontal = -1;
    s.mouseX = 0.5f;
    s.mouseY = -0.5f;
    s.keysHeld = {"j", "l", "g"};
  });
  phone->SetInputSource(&input);
  phone->Frame(0.02f);
  const Input& in = phone->input();
  const struct {
    const char* axis;
    float value;
  } axes[] = {{"Vertical", 1}, {"Horizontal", -1}, {"Mouse X", 0.5f}, {"Mouse Y", -0.5f}};
  for (const auto& a : axes)
    if (in.GetAxis(a.axis) != a.value) problems.push_back({"input", std::string("axis \"") + a.axis + "\" does not read the input"});
  for (const char* key : {"j", "L", "G"})
    if (!in.GetKeyDown(key)) problems.push_back({"input", std::string("key ") + key + " does not read the keyboard"});
  for (const char* shader : {"Self-Illumin/Specular", "Bumped Specular"})
    if (!Shader::Find(shader)) problems.push_back({"shaders", std::string("no shader \"") + shader + "\""});
  phone->SetInputSource(nullptr);
}

void CheckRaceLevel(Checker& c, int level) {
  LevelNumber(c, level);
  CheckOfflineRace(c);
}

}  // namespace

std::vector<ContractProblem> CheckSceneContract(const game::PhoneOptions& phoneOptions, std::vector<std::string>* skipped) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  std::vector<ContractProblem> problems;

  // Content in progress may list scenes it has no file for yet: they are skipped and said so.
  game::PhoneOptions lenient = phoneOptions;
  lenient.requireBuildScenes = false;
  auto fresh = [&] { return game::MakePhone(registry, lenient); };
  auto probe = fresh();
  const std::vector<std::string> build = probe->buildList();

  auto inBuild = [&](std::string_view scene) {
    for (const auto& s : build)
      if (s == scene) return true;
    return false;
  };
  for (int level = 0; level < static_cast<int>(scene_names::kLevelScenes.size()); ++level) {
    const std::string_view scene = level == 0 ? scene_names::kMenuScene : scene_names::LevelScene(level);
    if (!inBuild(scene)) problems.push_back({"build.json", "scene \"" + std::string(scene) + "\" is not in the build list"});
  }
  if (build.size() < 3) problems.push_back({"build.json", "no scenes at build positions 1 (online race) and 2 (race against the computer)"});

  for (const std::string& scene : build) {
    if (!std::filesystem::exists(probe->ScenePath(scene))) {
      if (skipped) skipped->push_back(scene);
      continue;
    }
    auto phone = fresh();
    Checker c(*phone, scene, problems);
    try {
      phone->LoadSceneNow(scene);
    } catch (const ContentError& e) {
      c.Problem(std::string("does not load: ") + e.what());
      continue;
    }
    for (std::string& what : ScreenLayoutProblems(*phone)) c.Problem(std::move(what));
    if (scene == scene_names::kMenuScene) CheckMenu(c);
    for (int level = 1; level < static_cast<int>(scene_names::kLevelScenes.size()); ++level)
      if (scene == scene_names::LevelScene(level)) CheckRaceLevel(c, level);
    if (build.size() > 1 && scene == build[1]) CheckOnlineRace(c);
    if (build.size() > 2 && scene == build[2]) CheckOfflineRace(c);
  }

  std::vector<std::string_view> templates{kBikeTemplate};
  templates.insert(templates.end(), online::kBikeTemplates.begin(), online::kBikeTemplates.end());
  for (std::string_view name : templates) {
    auto phone = fresh();
    Checker c(*phone, std::string(name), problems);
    if (!probe->TemplateExists(name)) {
      c.Problem("no such template");
      continue;
    }
    try {
      GameObject& root = phone->Instantiate(name);
      c.Bike(root);
      c.BikeLooks(root);
      if (name == kBikeTemplate) continue;
      // A networked copy: its rider state and pose travel on the bike's network view.
      for (std::string_view type : {"tb", "sjtb", "NetworkView", "PoseSync"})
        if (!root.GetComponent(type)) c.Problem("networked bike has no component " + std::string(type));
      if (const auto* view = root.GetComponent<net::NetworkView>(); view && !view->observedTypes.empty() &&
          std::find(view->observedTypes.begin(), view->observedTypes.end(), "tb") == view->observedTypes.end())
        c.Problem("the bike's network view does not observe tb");
    } catch (const ContentError& e) {
      c.Problem(std::string("does not load: ") + e.what());
    }
  }
  CheckInputNames(lenient, registry, problems);
  return problems;
}

int RunCheckScenes(const game::PhoneOptions& phone, std::ostream& out) {
  std::vector<std::string> skipped;
  const auto problems = CheckSceneContract(phone, &skipped);
  for (const auto& s : skipped) out << s << ": no scene file yet, skipped\n";
  for (const auto& p : problems) out << p.file << ": " << p.what << "\n";
  if (problems.empty()) {
    out << "scene contract: every scene and template has what the code looks up\n";
    return 0;
  }
  out << problems.size() << " problem(s)\n";
  return 1;
}

}  // namespace moto::apps

namespace moto::apps {

void AddCheckScenesCommand(CLI::App& app, CommonOptions& common) {
  auto* cmd = app.add_subcommand("check-scenes", "check every scene and template against the names the code looks up");
  cmd->callback([&common] { common.exitCode = RunCheckScenes(common.Phone(), std::cout); });
}

}  // namespace moto::apps
