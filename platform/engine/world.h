#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/fields.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/preferences.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/screen.h"
#include "platform/engine/time.h"
#include "platform/engine/world_module.h"

namespace moto {

class ComponentRegistry;

struct WorldSettings {
  /// Folder holding build.json, scenes/ and templates/.
  std::filesystem::path contentDir;
  /// The preference file; empty keeps preferences in memory only.
  std::filesystem::path prefsFile;
  std::uint64_t seed = 1;
  /// Prefix of this phone's log lines ("phone 2: ").
  std::string name;
  bool echoLog = false;
  /// Whether anyone sees this phone: false for a headless job, where nothing draws the scene,
  /// so work whose only reader is the picture (visible wheels, cameras, rider poses, the skid
  /// mark mesh) is skipped. Tests keep it on and see everything a window would.
  bool presented = true;
  /// Whether every scene the build list names must have its file (the content check tool lets
  /// content in progress lack some, and reports them itself).
  bool requireBuildScenes = true;
  /// Set to true when the preferences still could not be saved as the World ends (a program
  /// then exits non-zero); null: nobody asks.
  bool* prefsUnsavedAtExit = nullptr;
};

/// What the application itself reports or is asked to do.
struct Application {
  /// Whether the phone has a network; programs and tests set it.
  bool internetReachable = true;
  bool quitRequested = false;
  void Quit() { quitRequested = true; }
  /// Asks for a picture of the screen in `file`; the viewer writes it after the frame is drawn,
  /// headless runs keep the request for whoever reads it.
  void CaptureScreenshot(std::string file) { screenshotRequests.push_back(std::move(file)); }
  std::vector<std::string> screenshotRequests;
};

/// One phone: its scene, clock, input, preferences, random source, log and routines, and the
/// slots that physics, the network client and the ad kit fill. Worlds share nothing, so several
/// run side by side in one process.
class World {
 public:
  World(const ComponentRegistry& registry, WorldSettings settings);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// Runs one frame of `dt` real seconds. The order of a frame, the one place it is written:
  ///  1. network events that arrived are delivered (the network may hold them during a load),
  ///     so every phase of the frame sees the same room state;
  ///  2. Start of every component not yet started (creation order), before it is stepped;
  ///  3. fixed steps while the accumulator holds one: FixedUpdate of every component, then the
  ///     physics step (wheels, then rigid bodies), then trigger and collision callbacks, so
  ///     forces set in FixedUpdate act in the same step and callbacks see its result;
  ///  4. input for this frame (axes, keys with their went-down flags, touches, UI drags);
  ///  5. Update of every component, then routines waiting for a frame or for seconds;
  ///  6. animator IK callbacks, then LateUpdate, so cameras and meshes see final poses;
  ///  7. routines waiting for the end of the frame, then the network sends state streams;
  ///  8. destroyed objects are removed, a requested scene load takes effect, and changed
  ///     preferences are written, so nothing half-changed is ever walked.
  /// Throws ContentError when a scene load fails on a bad file.
  void Frame(float dt);

  // --- Scenes ---------------------------------------------------------------------------------
  /// Loads a scene now (before the first frame, or from a program between frames).
  void LoadSceneNow(std::string_view name);
  /// Requests a load by name or build position; it takes effect at the end of the frame.
  void LoadScene(std::string_view name);
  void LoadScene(int buildIndex);
  const std::string& sceneName() const { return sceneName_; }
  /// Position of the loaded scene in the build list, -1 when it is not in it.
  int sceneBuildIndex() const;
  const std::vector<std::string>& buildList() const { return buildList_; }
  bool sceneLoadPending() const { return pendingLoad_.has_value(); }
  /// Called after each scene load takes effect (programs and the network use it).
  std::function<void(World&)> onSceneLoaded;

  // --- Objects --------------------------------------------------------------------------------
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// Creates a copy of a template's objects; they wake at once and start in the next frame.
  GameObject& Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
  GameObject& Instantiate(std::string_view templateName, Vector3 position = {}, Quaternion rotation = {},
                          Transform* parent = nullptr);
  /// Marks the object and its children; they are removed at the end of the frame.
  void Destroy(GameObject* object);
  /// Removes the object after `seconds` of scaled game time.
  void Destroy(GameObject* object, float seconds);
  /// The first active object with the name, in creation order; null when none.
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !c->gameObject().destroyed() && c->gameObject().activeInHierarchy())
        return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    FindObjectsOfType(out);
    return out;
  }
  /// The same into `out`, emptied first: a caller that asks every frame keeps the list's room.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out) const {
    out.clear();
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !c->gameObject().destroyed() && c->gameObject().activeInHierarchy())
        out.push_back(t);
  }
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  /// Every live component, in creation order.
  const std::vector<Component*>& components() const { return components_; }

  // --- Phone services ---------------------------------------------------------------------------
  Time& time() { return time_; }
  Input& input() { return input_; }
  Preferences& prefs() { return *prefs_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  Application& application() { return application_; }
  Screen& screen() { return screen_; }
  QualitySettings& quality() { return quality_; }
  RoutineScheduler& routines() { return routines_; }
  const ComponentRegistry& registry() const { return registry_; }
  const WorldSettings& settings() const { return settings_; }
  /// See WorldSettings::presented.
  bool presented() const { return settings_.presented; }
  /// The input source sampled at phase 4; null gives no input.
  void SetInputSource(InputSource* source) { inputSource_ = source; }

  // --- Slots filled by the layers above the engine ----------------------------------------------
  void SetPhysics(std::unique_ptr<WorldModule> m) { physics_ = std::move(m); }
  void SetNetwork(std::unique_ptr<WorldModule> m) { network_ = std::move(m); }
  void SetAds(std::unique_ptr<WorldModule> m) { ads_ = std::move(m); }
  WorldModule* physics() const { return physics_.get(); }
  WorldModule* network() const { return network_.get(); }
  WorldModule* ads() const { return ads_.get(); }

  // --- Content ----------------------------------------------------------------------------------
  bool TemplateExists(std::string_view name);
  /// Parsed template file (cached for the World's life). Throws ContentError.
  const nlohmann::json& TemplateJson(std::string_view name);
  std::filesystem::path ScenePath(std::string_view name) const;
  std::filesystem::path TemplatePath(std::string_view name) const;
  /// The content the loaded scene has used: its own file ("scene", name), then every template
  /// ("template", name) in the order first used, from the load on. Recordings hash these, so a
  /// race is tied to what it loaded and to nothing else in the content folder.
  struct ContentUse {
    std::string kind, name;
  };
  const std::vector<ContentUse>& contentUsed() const { return contentUsed_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class SceneLoader;

  void Register(GameObject& object);
  void Wake(GameObject& object);
  void RunStarts();
  void RemoveDestroyed();
  void UnloadAll();
  void ApplySceneLoad();
  void ForEachModule(const std::function<void(WorldModule&)>& f);
  template <class Hook>
  void ForEachRunning(std::uint8_t which, Hook hook);
  void RefreshHookLists();

  const ComponentRegistry& registry_;
  WorldSettings settings_;
  Log log_;
  Random random_;
  Time time_;
  Input input_;
  InputState inputScratch_;
  std::unique_ptr<Preferences> prefs_;
  Application application_;
  Screen screen_;
  QualitySettings quality_;
  RoutineScheduler routines_;
  InputSource* inputSource_ = nullptr;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;
  // The components each phase may call, in creation order, and those not yet started: the
  // phases walk these instead of every component. Made again from components_ after it changes.
  std::vector<Component*> hookLists_[4];
  std::vector<Component*> unstarted_;
  bool hookListsStale_ = true;
  std::vector<GameObject*> destroyQueue_;
  std::vector<GameObject*> deadScratch_;  // RemoveDestroyed's list, kept for its capacity
  struct TimedDestroy {
    Ref<GameObject> object;
    double at = 0;
  };
  std::vector<TimedDestroy> timedDestroys_;

  std::string sceneName_;
  std::vector<std::string> buildList_;
  struct LoadRequest {
    std::string name;
  };
  std::optional<LoadRequest> pendingLoad_;
  std::map<std::string, nlohmann::json, std::less<>> templates_;
  std::vector<ContentUse> contentUsed_;
  void NoteContent(const char* kind, std::string_view name);

  std::unique_ptr<WorldModule> physics_;
  std::unique_ptr<WorldModule> network_;
  std::unique_ptr<WorldModule> ads_;
};

}  // namespace moto
