/*
 * Runs one phone's scene: a frame calls component hooks phase by phase, while creating, waking,
 * destroying and loading feed the lists those phases walk. objects_ owns the game objects;
 * components_, the hook lists and the destroy queue hold bare pointers into them. Destroying
 * therefore marks and queues an object, and RemoveDestroyed frees it after the phases that could
 * still be walking it. A change to components_ sets hookListsStale_, and the lists are made again
 * before the next phase. A scene load is likewise a stored request, applied once the frame's
 * removals are done.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <bit>

#include "platform/engine/content_error.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_loader.h"

namespace moto {

// The initialisers lean on declaration order: settings_ takes over the argument first, then log_
// reads settings_ and prefs_ receives the finished log_. Moving these members in the class would
// hand one of them something not yet built.
World::World(const ComponentRegistry& registry, WorldSettings settings)
    : registry_(registry),
      settings_(std::move(settings)),
      log_(settings_.name.empty() ? std::string() : settings_.name + ": ", settings_.echoLog),
      random_(settings_.seed),
      prefs_(std::make_unique<Preferences>(settings_.prefsFile, log_)) {
  objects_.reserve(256);
  components_.reserve(512);
  const auto build = settings_.contentDir / "build.json";
  // Without a build.json the build list stays empty, so sceneBuildIndex gives -1 and a load by
  // position logs an error.
  if (!settings_.contentDir.empty() && std::filesystem::exists(build)) {
    const nlohmann::json list = SceneLoader::ReadJsonFile(build.string());
    auto scenes = list.find("scenes");
    // On JSON that is not an object, find yields end(), so it may run before the is_object test.
    if (!list.is_object() || scenes == list.end() || !scenes->is_array())
      throw ContentError(build.string() + ": expected {\"scenes\": [names...]}");
    for (const auto& s : *scenes) {
      if (!s.is_string()) throw ContentError(build.string() + ": field \"scenes\": every entry must be a scene name");
      const std::string name = s.get<std::string>();
      // A scene at a build position is loaded by that position alone, long after start-up: a
      // missing or doubled one is found here rather than in the middle of a race.
      if (std::find(buildList_.begin(), buildList_.end(), name) != buildList_.end())
        throw ContentError(build.string() + ": field \"scenes\": \"" + name + "\" is listed twice");
      // With requireBuildScenes off, a scene lacking its file still takes its place in the list,
      // so the positions after it do not shift.
      if (settings_.requireBuildScenes &&
          (name.empty() || name.find('/') != std::string::npos || !std::filesystem::exists(ScenePath(name))))
        throw ContentError(build.string() + ": field \"scenes\": no scene \"" + name + "\" (looked for " +
                           ScenePath(name).string() + ")");
      buildList_.push_back(name);
    }
  }
}

World::~World() {
  // Objects go while the modules still exist, because OnDisable, OnDestroy and each module's
  // ObjectDestroyed run inside this call.
  UnloadAll();
  // Modules go before the objects' last traces so none of them sees a half-freed world.
  ads_.reset();
  network_.reset();
  physics_.reset();
  // Flushed after the objects are gone, so a preference set in OnDestroy is still written.
  prefs_->Flush();
  // Still dirty after a flush means the save failed. The flag is set and never cleared here, so
  // several Worlds can share one.
  if (prefs_->dirty() && settings_.prefsUnsavedAtExit) *settings_.prefsUnsavedAtExit = true;
}

// `which` must be exactly one hook bit. Its list is the bit's position less one: a hook of value 4
// has two trailing zeros and walks hookLists_[1]. That agrees with RefreshHookLists, which counts
// up from kHookFixedUpdate, as long as that constant is 2.
template <class Hook>
void World::ForEachRunning(std::uint8_t which, Hook hook) {
  // Components created during the phase join in the next frame (the list is made again only
  // before the next phase); removals wait for phase 8.
  RefreshHookLists();
  const std::vector<Component*>& list = hookLists_[std::countr_zero(unsigned(which)) - 1];
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // Tested at each call rather than when the list is made: a hook earlier in this same phase may
    // have disabled, deactivated or destroyed this component. The pointer itself still holds,
    // since destroying only marks.
    if (!c->started_ || !c->enabled_ || c->gameObject_->destroyed_ || !c->gameObject_->activeInHierarchy()) continue;
    hook(*c);
  }
}

void World::RefreshHookLists() {
  if (!hookListsStale_) return;
  hookListsStale_ = false;
  // As long as components_ keeps its capacity, so do the lists: a race that makes and removes
  // objects allocates nothing here.
  for (auto& list : hookLists_) {
    list.clear();
    list.reserve(components_.capacity());
  }
  unstarted_.clear();
  unstarted_.reserve(components_.capacity());
  for (Component* c : components_) {
    for (int h = 0; h < 4; ++h)
      if (c->hooks_ & (kHookFixedUpdate << h)) hookLists_[h].push_back(c);
    if (!c->started_) unstarted_.push_back(c);
  }
}

// Skips empty slots. Modules hear of removed objects and loaded scenes in this order.
void World::ForEachModule(const std::function<void(WorldModule&)>& f) {
  if (physics_) f(*physics_);
  if (network_) f(*network_);
  if (ads_) f(*ads_);
}

void World::Frame(float dt) {
  time_.unscaledDeltaTime_ = dt;
  // The cap comes before the scale: dt 0.5 with a maximum of 0.1 and a time scale of 0.5 gives
  // 0.05. It also bounds how many fixed steps a long stall can cause.
  time_.deltaTime_ = std::min(dt, time_.maximumDeltaTime) * time_.timeScale;
  time_.time_ += time_.deltaTime_;
  ++time_.frameCount_;

  // 1. Network events.
  if (network_) network_->FrameBegin();

  // 2. Start.
  RunStarts();

  // 3. Fixed steps.
  time_.accumulator_ += time_.deltaTime_;
  const double step = time_.fixedDeltaTime;
  // What is left over waits for the next frame: 0.05 gathered with a step of 0.02 runs two steps
  // and keeps about 0.01. The test for a positive step prevents an endless loop.
  while (step > 0 && time_.accumulator_ >= step) {
    time_.accumulator_ -= step;
    time_.inFixedStep_ = true;
    ForEachRunning(kHookFixedUpdate, [](Component& c) { c.FixedUpdate(); });
    if (physics_) {
      physics_->FixedStep(time_.fixedDeltaTime);
      physics_->FixedStepCallbacks();
    }
    // Moved on last, so FixedUpdate and the physics callbacks still see the time at which the step
    // began.
    time_.fixedTime_ += step;
    time_.inFixedStep_ = false;
  }

  // 4. Input.
  inputScratch_.vertical = inputScratch_.horizontal = inputScratch_.mouseX = inputScratch_.mouseY = 0;
  // The scratch state was moved from last frame, so it is emptied before sampling. With no source,
  // Advance still runs, on no keys and no touches.
  inputScratch_.keysHeld.clear();
  inputScratch_.touches.clear();
  if (inputSource_) inputSource_->Sample(*this, inputScratch_);
  input_.Advance(std::move(inputScratch_));

  // 5. Update, then routines waiting for a frame or for seconds.
  ForEachRunning(kHookUpdate, [](Component& c) { c.Update(); });
  routines_.ResumeFrameWaits(time_.time_, time_.frameCount_);

  // 6. Animator IK, then LateUpdate.
  ForEachRunning(kHookAnimatorIK, [](Component& c) { c.OnAnimatorIK(0); });
  ForEachRunning(kHookLateUpdate, [](Component& c) { c.LateUpdate(); });

  // 7. End of frame routines, then the network's sends.
  routines_.ResumeEndOfFrame(time_.time_, time_.frameCount_);
  if (network_) network_->FrameEnd();

  // 8. Removals, scene load, preferences.
  for (auto& d : timedDestroys_)
    if (d.object && time_.time_ >= d.at) Destroy(d.object.get());
  // Destroy runs no callbacks, so the list above cannot change while it is walked. This also drops
  // entries whose object was destroyed some other way before its time.
  std::erase_if(timedDestroys_, [&](const TimedDestroy& d) { return !d.object || d.object->destroyed(); });
  RemoveDestroyed();
  if (pendingLoad_) ApplySceneLoad();
  if (prefs_->dirty()) prefs_->Flush();
}

void World::RunStarts() {
  RefreshHookLists();
  // Start may create objects, but Register only marks the lists stale and leaves unstarted_ alone,
  // so this walk stays valid. Components that are disabled or inactive remain listed and are tried
  // again next frame.
  const std::size_t n = unstarted_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = unstarted_[i];
    if (c->started_ || !c->awoken_ || !c->enabled_ || c->gameObject_->destroyed_ || !c->gameObject_->activeInHierarchy())
      continue;
    // Set for components without a Start hook too, because ForEachRunning passes over whatever has
    // not started.
    c->started_ = true;
    if (c->hooks_ & kHookStart) c->Start();
  }
  // Components that Start made are in components_ and join at the next refresh.
  if (!hookListsStale_) std::erase_if(unstarted_, [](const Component* c) { return c->started_; });
}

// Call once per object: nothing here tests registered_, and a second call would list its
// components twice, running their hooks twice.
void World::Register(GameObject& object) {
  object.registered_ = true;
  hookListsStale_ = true;
  for (auto& c : object.components_) components_.push_back(c.get());
}

void World::Wake(GameObject& object) {
  // Awake and OnEnable, component by component, as each first becomes active.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    // Indexed, with the size read again each round, because Awake may add components and move the
    // vector's storage.
    Component* c = object.components_[i].get();
    // An Awake or OnEnable just run may have destroyed or deactivated the object. The remaining
    // components keep their flags unset, so a later Wake takes up where this one stopped.
    if (object.destroyed_ || !object.activeInHierarchy()) return;
    if (!c->awoken_) {
      c->awoken_ = true;
      c->Awake();
    }
    // Read after Awake, so a component that disables itself there gets no OnEnable. enabledCalled_
    // records the call so that RemoveDestroyed can pair it with an OnDisable.
    if (c->enabled_ && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->OnEnable();
    }
  }
}

GameObject& World::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  // The reference outlives growth of objects_, which moves the owning pointers and not the
  // objects.
  GameObject& o = *objects_.back();
  if (parent) o.transform().SetParent(parent, false);
  Register(o);
  return o;
}

GameObject& World::Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent) {
  // Only the template's name is passed on.
  return Instantiate(std::string_view(tmpl.name), position, rotation, parent);
}

GameObject& World::Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent) {
  SceneLoader loader(*this);
  GameObject& root = loader.BuildTemplate(templateName, parent);
  // Placed before Finish, so code that runs as the objects wake finds the root where it was asked
  // for.
  root.transform().SetPosition(position);
  root.transform().SetRotation(rotation);
  loader.Finish();
  return root;
}

void World::Destroy(GameObject* object) {
  if (!object || object->destroyed_) return;
  // The queue itself is the walk: the object, then its children breadth first.
  std::size_t i = destroyQueue_.size();
  object->destroyed_ = true;
  destroyQueue_.push_back(object);
  for (; i < destroyQueue_.size(); ++i)
    for (Transform* c : destroyQueue_[i]->transform_.children()) {
      c->gameObject().destroyed_ = true;
      destroyQueue_.push_back(&c->gameObject());
    }
}

void World::Destroy(GameObject* object, float seconds) {
  if (!object) return;
  // Not marked yet, so the object keeps running until the first phase 8 at or past the due time:
  // 2.5 seconds asked at time 10 falls due at 12.5. A time scale of 0 holds it back.
  timedDestroys_.push_back({Ref<GameObject>(object), time_.time_ + seconds});
}

void World::RemoveDestroyed() {
  if (destroyQueue_.empty()) return;
  // Callbacks may destroy more objects; keep going until the queue is empty.
  for (std::size_t i = 0; i < destroyQueue_.size(); ++i) {
    GameObject* o = destroyQueue_[i];
    for (auto& c : o->components_) {
      // Routines stop first, so none can resume into a component about to be freed.
      routines_.StopAll(c.get());
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
    }
    // Told after the component callbacks, while the object's memory is still valid.
    ForEachModule([&](WorldModule& m) { m.ObjectDestroyed(*o); });
  }
  // Kept between frames with its capacity, so a steady stream of removals allocates nothing.
  std::vector<GameObject*>& dead = deadScratch_;
  dead.clear();
  dead.swap(destroyQueue_);
  auto isDead = [](const auto* o) { return o->destroyed_; };
  // Must precede the erase from objects_, since the test reads each component's game object. The
  // hook lists still hold the dead pointers, and marking them stale keeps the next phase from
  // walking them.
  std::erase_if(components_, [&](Component* c) { return isDead(c->gameObject_); });
  hookListsStale_ = true;
  // Detach from live parents before freeing, children first so no parent outlives its link.
  for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
    Transform& t = (*it)->transform();
    if (t.parent_ && !t.parent_->gameObject().destroyed_) std::erase(t.parent_->children_, &t);
  }
  std::erase_if(objects_, [&](const std::unique_ptr<GameObject>& o) { return o->destroyed_; });
}

void World::UnloadAll() {
  for (auto& o : objects_)
    if (!o->destroyed_) Destroy(o.get());
  RemoveDestroyed();
}

GameObject* World::Find(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->name == name && o->activeInHierarchy()) return o.get();
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->tag == tag && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
  return out;
}

// --- Scenes -------------------------------------------------------------------------------------

std::filesystem::path World::ScenePath(std::string_view name) const {
  return settings_.contentDir / "scenes" / (std::string(name) + ".json");
}

std::filesystem::path World::TemplatePath(std::string_view name) const {
  return settings_.contentDir / "templates" / (std::string(name) + ".json");
}

bool World::TemplateExists(std::string_view name) {
  if (templates_.find(name) != templates_.end()) return true;
  // Names are file names: refuse anything that could step outside the templates folder.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.starts_with("."))
    return false;
  return std::filesystem::exists(TemplatePath(name));
}

// Repeats are dropped, so an entry's place is that of its first use.
void World::NoteContent(const char* kind, std::string_view name) {
  for (const ContentUse& c : contentUsed_)
    if (c.name == name && c.kind == kind) return;
  contentUsed_.push_back({kind, std::string(name)});
}

const nlohmann::json& World::TemplateJson(std::string_view name) {
  auto it = templates_.find(name);
  if (it != templates_.end()) {
    // Noted on a cache hit as well: the cache outlives scenes, but contentUsed_ starts afresh with
    // each load.
    NoteContent("template", name);
    return it->second;
  }
  if (!TemplateExists(name)) throw ContentError("no template named \"" + std::string(name) + "\" in " + (settings_.contentDir / "templates").string());
  // A std::map does not move its elements, so references handed out earlier survive later
  // templates.
  const nlohmann::json& loaded =
      templates_.emplace(std::string(name), SceneLoader::ReadJsonFile(TemplatePath(name).string())).first->second;
  NoteContent("template", name);
  return loaded;
}

int World::sceneBuildIndex() const {
  auto it = std::find(buildList_.begin(), buildList_.end(), sceneName_);
  return it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
}

// A later request in the same frame replaces an earlier one.
void World::LoadScene(std::string_view name) { pendingLoad_ = LoadRequest{std::string(name)}; }

void World::LoadScene(int buildIndex) {
  // A bad position is logged and leaves a pending request alone, while a bad name throws when the
  // load is applied.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    log_.Error("no scene at build position " + std::to_string(buildIndex));
    return;
  }
  LoadScene(buildList_[static_cast<std::size_t>(buildIndex)]);
}

// Frees the current objects before returning, so a component's hook must use LoadScene instead.
void World::LoadSceneNow(std::string_view name) {
  pendingLoad_ = LoadRequest{std::string(name)};
  ApplySceneLoad();
}

void World::ApplySceneLoad() {
  // Needs a pending request. It is cleared before any work, so a failed load is not retried each
  // frame, and a LoadScene called while this one finishes survives as a new request.
  const std::string name = pendingLoad_->name;
  pendingLoad_.reset();
  const auto path = ScenePath(name);
  if (name.empty() || name.find('/') != std::string::npos || !std::filesystem::exists(path))
    throw ContentError("no scene named \"" + name + "\" (looked for " + path.string() + ")");
  // Read and check the new scene before the old one goes, so a bad file changes nothing.
  const nlohmann::json scene = SceneLoader::ReadJsonFile(path.string());
  std::vector<ContentUse> before;
  // Emptied before building, because templates are noted as the loader asks for them. If building
  // throws, the old scene is still in place and gets its list back.
  before.swap(contentUsed_);
  contentUsed_.push_back({"scene", name});
  SceneLoader loader(*this);
  try {
    loader.BuildScene(scene, path.string());
    loader.Resolve();
  } catch (...) {
    contentUsed_.swap(before);
    throw;
  }
  // From here the old scene cannot be restored. UnloadAll destroys whatever is in objects_, so the
  // loader must keep the new objects out of it until Finish. Old objects' last callbacks still see
  // the old scene name, and new ones waking see the new name.
  UnloadAll();
  sceneName_ = name;
  loader.Finish();
  ForEachModule([](WorldModule& m) { m.SceneLoaded(); });
  if (onSceneLoaded) onSceneLoaded(*this);
}

}  // namespace moto
