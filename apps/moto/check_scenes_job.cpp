#include "apps/moto/check_scenes_job.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "apps/moto/command.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/content_error.h"
#include "platform/engine/layers.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "race/level_record.h"

namespace moto::apps {
namespace {

constexpr std::string_view kMenuScene = "DemoScene 3";
struct RaceLevel {
  std::string_view scene;
  int level;
};
constexpr RaceLevel kRaceLevels[] = {{"DemoScene", 1}, {"DemoScene 1", 2}, {"DemoScene 2", 3}};
constexpr std::string_view kBikeTemplates[] = {"ZelvoPolice Bike", "ZelvoPolice Bike1", "ZelvoPolice Bike2",
                                               "ZelvoPolice Bike3", "ZelvoPolice Bike4"};

/// "l" and the number; built in a buffer (g++ 12 misreports short string concatenations).
std::string WaypointName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "l%d", n);
  return name;
}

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

  void SomeComponent(std::string_view type) {
    for (const Component* c : world_.components())
      if (c->TypeName() == type) return;
    Problem("no component " + std::string(type) + " anywhere in the scene");
  }

  /// Waypoints "l1".."lN" without a gap: a missing number ends every bike's progress there.
  int Waypoints() {
    int count = 0;
    while (world_.Find(WaypointName(count + 1))) ++count;
    if (count == 0) Problem("no waypoint \"l1\"");
    for (int n = count + 2; n <= count + 50; ++n)
      if (world_.Find(WaypointName(n))) {
        Problem("waypoints stop at \"" + WaypointName(count) + "\" but \"" + WaypointName(n) + "\" exists");
        break;
      }
    return count;
  }

  /// A bike root: the controller, its body, its sound, and "Player" colliders two levels below.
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
    if (!root.transform().Find("motorbike_police") && !HasDescendant(root.transform(), "motorbike_police"))
      Problem("bike \"" + name + "\" has no \"motorbike_police\"");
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
  GameObject* plane = c.Object("Plane", {"gk"});
  const auto* record = plane ? plane->GetComponent<race::gk>() : nullptr;
  if (record && record->g != level)
    c.Problem("\"Plane\" has level number " + std::to_string(record->g) + ", expected " + std::to_string(level));
}

void CheckRaceLevel(Checker& c, int level) {
  LevelNumber(c, level);
  c.Object("Plane (1)");
  c.Object("Image", {"kz1"});
  c.Object("Text (1)", {"Text", "sj"});
  c.Object("Text (2)", {"Text"});
  c.Object("Text (3)", {"Text", "pm"});
  c.Object("Text (4)", {"Text"});
  for (const char* name : {"ZelvoPolice Bike", "ZelvoPolice Bike (1)"})
    if (GameObject* bike = c.Object(name)) c.Bike(*bike);
  c.Object("motorbike_police");
  for (std::string_view type : {"w", "s1", "wjsl", "sjtb1", "ZelvoSmoothFollow", "ZelvoMouseOrbit", "ZelvoCameraSwitcher"})
    c.SomeComponent(type);
  if (!c.world().FindWithTag("MainCamera")) c.Problem("no object tagged \"MainCamera\"");
  c.Waypoints();
}

}  // namespace

std::vector<ContractProblem> CheckSceneContract(const game::PhoneOptions& phoneOptions, std::vector<std::string>* skipped) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  std::vector<ContractProblem> problems;

  auto fresh = [&] { return game::MakePhone(registry, phoneOptions); };
  auto probe = fresh();
  const std::vector<std::string> build = probe->buildList();

  auto inBuild = [&](std::string_view scene) {
    for (const auto& s : build)
      if (s == scene) return true;
    return false;
  };
  for (std::string_view scene : {kMenuScene, kRaceLevels[0].scene, kRaceLevels[1].scene, kRaceLevels[2].scene})
    if (!inBuild(scene)) problems.push_back({"build.json", "scene \"" + std::string(scene) + "\" is not in the build list"});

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
    if (scene == kMenuScene) LevelNumber(c, 0);
    for (const RaceLevel& level : kRaceLevels)
      if (scene == level.scene) CheckRaceLevel(c, level.level);
  }

  for (std::string_view name : kBikeTemplates) {
    if (!probe->TemplateExists(name)) continue;
    auto phone = fresh();
    Checker c(*phone, std::string(name), problems);
    try {
      GameObject& root = phone->Instantiate(name);
      c.Bike(root);
    } catch (const ContentError& e) {
      c.Problem(std::string("does not load: ") + e.what());
    }
  }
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
