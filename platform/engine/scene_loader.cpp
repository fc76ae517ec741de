/*
 * Turns parsed scene and template JSON into game objects in two passes and hands them to the
 * World. The Build calls create objects, parents and transforms at once, but only queue each
 * component's values. Resolve then loads those values, runs the deferred checks and applies the
 * renames, when every object a reference may name exists. Finish calls Resolve and moves the
 * objects into the World. scope_, objectPath_ and field_ follow the work through both passes; Fail
 * builds its message from them and FindObject picks its search root by scope_, so code that
 * changes place must set them again.
 */
#include "platform/engine/scene_loader.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "platform/engine/bounded_read.h"
#include "platform/engine/content_error.h"
#include "platform/engine/layers.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace moto {
namespace {

// "rename" is left out on purpose: OverrideObject accepts it only on an entry that matches an
// existing child of a copy, so elsewhere it is reported as an unknown key.
const std::set<std::string, std::less<>> kObjectKeys{"name",  "tag",        "layer",    "active",  "position",
                                                     "rotation", "scale", "components", "children", "template"};

// Loads one component's values as the component lists its fields, and remembers which keys were
// taken so that ApplyFields can refuse the rest.
class LoadVisitor : public FieldVisitor {
 public:
  LoadVisitor(const nlohmann::json& values, LoadContext& ctx, std::string& field) : values_(values), ctx_(ctx), field_(field) {}
  void Visit(const char* name, void* field, const FieldOps& ops) override {
    auto it = values_.find(name);
    if (it == values_.end()) return;
    // field_ is the loader's own member, held by reference. It must be set before the load,
    // because Fail prints it and Defer stores it with the check.
    field_ = name;
    ops.load(field, *it, ctx_);
    used_.insert(name);
    field_.clear();
  }
  void Method(const char* name, const std::function<void()>&) override { methods_.insert(name); }
  void Range(const char* name, double value, FieldRange range) override {
    // Only a value the file gave is tested, so a default outside the range passes. This relies on
    // the component visiting a field before it states the field's range. Both limits are allowed:
    // with 0 to 1, 1 passes and 1.5 fails. A NaN fails too, as neither comparison holds.
    if (!used_.contains(name) || (value >= range.min && value <= range.max)) return;
    field_ = name;
    char text[96];
    std::snprintf(text, sizeof text, "%g is outside the field's range, %g to %g", value, range.min, range.max);
    ctx_.Fail(text);
  }
  void Check(const char* name, const std::function<std::string()>& problem) override {
    // Unlike Range, this runs whether or not the file gave the field; an empty text means there is
    // no problem.
    std::string what = problem();
    if (what.empty()) return;
    field_ = name;
    ctx_.Fail(what);
  }
  const std::set<std::string, std::less<>>& used() const { return used_; }
  const std::set<std::string, std::less<>>& methods() const { return methods_; }

 private:
  const nlohmann::json& values_;
  LoadContext& ctx_;
  std::string& field_;
  std::set<std::string, std::less<>> used_, methods_;
};

// Walks the same Fields listing as the loader but ignores the fields and keeps one method. It
// holds only a view of the name, so the name must outlive the finder.
class MethodFinder : public FieldVisitor {
 public:
  explicit MethodFinder(std::string_view name) : name_(name) {}
  void Visit(const char*, void*, const FieldOps&) override {}
  void Method(const char* name, const std::function<void()>& call) override {
    // The first declaration of a name wins; later ones with the same name are ignored.
    if (!found && name_ == name) found = call;
  }
  std::function<void()> found;

 private:
  std::string_view name_;
};

}  // namespace

std::function<void()> FindMethod(Component& component, std::string_view name) {
  MethodFinder finder(name);
  component.Fields(finder);
  return finder.found;
}

// Objects not yet handed over by Finish are still owned by built_ and are destroyed with the
// loader, which is how a failed load drops them.
SceneLoader::~SceneLoader() = default;

nlohmann::json SceneLoader::ReadJsonFile(const std::string& path) {
  if (const std::string kind = NotAPlainFile(path); !kind.empty()) throw ContentError(path + ": is " + kind + ", not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path + ": cannot be read");
  // Not into a buffer the size of the bound: filled and touched page by page, it cost more than
  // parsing the file, and templates are read mid-race.
  std::string text;
  if (ReadBounded(in, kMaxContentFileBytes, text) == BoundedRead::TooLarge)
    throw ContentError(path + ": larger than " + std::to_string(kMaxContentFileBytes >> 20) + " MB");
  // Nesting is bounded as the file is read: every step that walks a value (building objects,
  // printing one in a message, freeing it) may then recurse without running out of stack. A key
  // given twice in one object is refused as it is read too: the parser would keep the last one
  // without a word, and whoever wrote the file may have meant the first.
  struct Open {
    // One open object or array. Arrays get an entry as well, so that a text inside an array is not
    // taken for a value of the object around it.
    bool object = false;
    std::unordered_set<std::string> keys;
    std::string lastKey, name;
  };
  // The first depthNow entries are the open levels. Closing a level only lowers the count, so its
  // entry is reused by the next value at that depth.
  std::vector<Open> open;
  std::size_t depthNow = 0;
  const auto bounds = [&](int depth, nlohmann::json::parse_event_t e, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (depth > kMaxContentDepth)
      throw ContentError(path + ": nested deeper than " + std::to_string(kMaxContentDepth) + " levels");
    if (e == E::object_start || e == E::array_start) {
      if (open.size() <= depthNow) open.emplace_back();
      Open& o = open[depthNow++];
      o.object = e == E::object_start;
      // A reused entry still holds the keys of an earlier sibling; without clearing it, the second
      // object in a list would have its "name" refused as a duplicate.
      o.keys.clear();
      o.lastKey.clear();
      o.name.clear();
    } else if (e == E::object_end || e == E::array_end) {
      --depthNow;
    } else if (depthNow > 0 && open[depthNow - 1].object) {
      Open& o = open[depthNow - 1];
      if (e == E::key) {
        o.lastKey = parsed.get<std::string>();
        if (!o.keys.insert(o.lastKey).second) {
          std::string where = path;
          // Takes the innermost open object whose "name" has been read so far. In {"name": "a",
          // "tag": "x", "tag": "y"} that is "a"; if the name came after the second tag, an
          // enclosing object would be named instead, or just the file.
          for (std::size_t i = depthNow; i-- > 0;)
            if (!open[i].name.empty()) {
              where += ": object \"" + open[i].name + "\"";
              break;
            }
          throw ContentError(where + ": field \"" + o.lastKey + "\" is given twice");
        }
      } else if (e == E::value && o.lastKey == "name" && parsed.is_string()) {
        o.name = parsed.get<std::string>();
      }
    }
    // True tells the parser to keep the value; the callback only inspects and never filters.
    return true;
  };
  try {
    return nlohmann::json::parse(text, bounds);
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, and numbers beyond what a double holds (1e400).
    throw ContentError(path + ": not valid JSON: " + e.what());
  }
}

// Leaves out the parts that are not set. With all three the text reads like: track.json: object
// "Car/Wheel": field "radius".
std::string SceneLoader::Where() const {
  std::string where = scope_ ? scope_->file : std::string("<content>");
  if (!objectPath_.empty()) where += ": object \"" + objectPath_ + "\"";
  if (!field_.empty()) where += ": field \"" + field_ + "\"";
  return where;
}

void SceneLoader::Fail(std::string_view what) { throw ContentError(Where() + ": " + std::string(what)); }

void SceneLoader::FailTooManyObjects() {
  // The copies of templates are what multiply: the message names the ones being copied.
  std::string chain;
  // Lists the copies from the outermost in: "Traffic" > "Car" means that Car was being copied for
  // Traffic. It stays empty when the limit is met outside any template.
  for (const auto& t : templateStack_) chain += (chain.empty() ? "" : " > ") + ("\"" + t + "\"");
  throw ContentError(Where() + ": more than " + std::to_string(kMaxObjectsPerLoad) + " objects" +
                     (chain.empty() ? std::string() : " while copying template " + chain));
}

void SceneLoader::Defer(std::function<void()> check) {
  // The place is stored with the check because the loader will have moved on to other objects by
  // the time Resolve runs it.
  deferred_.push_back({std::move(check), scope_, objectPath_, field_});
}

bool SceneLoader::TemplateExists(std::string_view name) { return world_.TemplateExists(name); }

GameObject* SceneLoader::FindObject(std::string_view path) {
  // For a scene, "Garage/Door/Lock" splits into the root's name "Garage" and the rest "Door/Lock";
  // without a slash the rest is empty.
  const std::string_view first = path.substr(0, path.find('/'));
  const std::string_view rest = path.size() > first.size() ? path.substr(first.size() + 1) : std::string_view{};
  // Inside a template copy the whole path is looked up from the copy's root, so two copies of one
  // template each find their own children. The root is null while the copy is being built, so
  // lookups belong in Resolve.
  if (scope_ && scope_->root) {
    Transform* t = scope_->root->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
  }
  for (GameObject* root : sceneRoots_)
    if (root->name == first) {
      Transform* t = root->transform().Find(rest);
      // Several roots may share a name, so a root that lacks the rest of the path does not end the
      // search.
      if (t) return &t->gameObject();
    }
  return nullptr;
}

// The queued component entries point into `scene`, so the caller must keep it alive and unchanged
// until Resolve has run.
void SceneLoader::BuildScene(const nlohmann::json& scene, const std::string& file) {
  scope_ = std::make_shared<Scope>(Scope{nullptr, file});
  objectPath_.clear();
  field_.clear();
  if (!scene.is_object()) Fail("expected an object with \"objects\"");
  auto objects = scene.find("objects");
  if (objects == scene.end() || !objects->is_array()) Fail("expected \"objects\": [...]");
  // A non-empty sceneFile_ is also what makes Resolve check for unique names; a load that only
  // copies templates skips that check.
  sceneFile_ = file;
  for (const auto& def : *objects) sceneRoots_.push_back(&BuildObject(def, nullptr, scope_));
}

void SceneLoader::CheckUniqueNames() const {
  // The keys are views of the objects' own names, so no name may change while the map is in use.
  // Only objects of this load are counted, so it must run before Finish empties built_.
  std::map<std::string_view, int> held;
  for (const auto& o : built_)
    if (world_.registry().uniqueNames().contains(o->name)) ++held[o->name];
  for (const auto& [name, n] : held)
    if (n > 1)
      throw ContentError(sceneFile_ + ": " + std::to_string(n) + " objects named \"" + std::string(name) +
                         "\", which the code finds by name");
}

GameObject& SceneLoader::BuildTemplate(std::string_view name, Transform* parent) {
  auto saved = scope_;
  // The stack holds the templates being copied right now, not all those used: A holding B holding
  // A fails at the second A, while two copies of B side by side are fine. Failing before scope_
  // changes makes the error name the file that asked for the copy.
  for (const auto& t : templateStack_)
    if (t == name) Fail("template \"" + std::string(name) + "\" contains itself");
  if (!world_.TemplateExists(name)) Fail("no template named \"" + std::string(name) + "\"");
  const nlohmann::json& def = world_.TemplateJson(name);
  templateStack_.emplace_back(name);
  // Each copy gets a scope of its own, shared with its queued fields and checks, which outlive
  // this call.
  auto scope = std::make_shared<Scope>(Scope{nullptr, world_.TemplatePath(name).string()});
  scope_ = scope;
  objectPath_.clear();
  GameObject& root = BuildObject(def, parent, scope);
  scope->root = &root;  // fields are set later, when the copy's references resolve from its root
  templateStack_.pop_back();
  scope_ = saved;
  return root;
}

GameObject& SceneLoader::BuildObject(const nlohmann::json& def, Transform* parent, const std::shared_ptr<Scope>& scope) {
  if (!def.is_object()) Fail("expected an object entry");
  // Tested before the name, since a copy may leave "name" out and keep the template's.
  if (def.contains("template")) return BuildInstance(def, parent, scope);
  auto name = def.find("name");
  if (name == def.end() || !name->is_string()) Fail("object entry without a \"name\"");
  for (const auto& [key, _] : def.items())
    if (!kObjectKeys.contains(key)) {
      objectPath_ = (parent ? parent->gameObject().path() + "/" : "") + name->get<std::string>();
      Fail("unknown key \"" + key + "\"");
    }

  // Tested before the object is made, so exactly kMaxObjectsPerLoad objects are still accepted.
  if (built_.size() >= kMaxObjectsPerLoad) FailTooManyObjects();
  // A parent is added before its children, so built_ is in creation order and its front is the
  // first root.
  built_.push_back(std::make_unique<GameObject>(world_, name->get<std::string>()));
  GameObject& object = *built_.back();
  if (parent) object.transform().SetParent(parent, false);
  objectPath_ = object.path();
  ApplyTransform(object, def);
  if (auto c = def.find("components"); c != def.end()) AddComponents(object, *c, scope, false);
  if (auto children = def.find("children"); children != def.end()) {
    if (!children->is_array()) Fail("\"children\" must be a list");
    for (const auto& child : *children) BuildObject(child, &object.transform(), scope);
    // Building the children moved the path to the last of them.
    objectPath_ = object.path();
  }
  return object;
}

GameObject& SceneLoader::BuildInstance(const nlohmann::json& def, Transform* parent, const std::shared_ptr<Scope>& scope) {
  auto tmpl = def.find("template");
  // Until the copy exists, errors name the entry that asks for it: its name, or the template's.
  auto name = def.find("name");
  const std::string entry = name != def.end() && name->is_string() ? name->get<std::string>()
                            : tmpl->is_string()                   ? tmpl->get<std::string>()
                                                                  : std::string("(template copy)");
  objectPath_ = (parent ? parent->gameObject().path() + "/" : "") + entry;
  if (!tmpl->is_string()) Fail("\"template\" must be a template name");
  for (const auto& [key, _] : def.items())
    if (!kObjectKeys.contains(key)) Fail("unknown key \"" + key + "\" on a template copy");
  // The template's own entries are queued in here, before OverrideObject queues those of this
  // entry. Resolve applies them in that order, so the overriding values win.
  GameObject& root = BuildTemplate(tmpl->get<std::string>(), parent);
  scope_ = scope;
  if (name != def.end()) {
    if (!name->is_string()) Fail("\"name\" must be a text");
    root.name = name->get<std::string>();
  }
  OverrideObject(root, def, scope);
  return root;
}

void SceneLoader::OverrideObject(GameObject& object, const nlohmann::json& def, const std::shared_ptr<Scope>& scope) {
  objectPath_ = object.path();
  ApplyTransform(object, def);
  if (auto c = def.find("components"); c != def.end()) AddComponents(object, *c, scope, true);
  auto children = def.find("children");
  if (children == def.end()) return;
  if (!children->is_array()) Fail("\"children\" must be a list");
  // A child entry naming an existing child of the copy changes that child the way the copy's
  // own entry changes its root; any other entry adds a new child.
  for (const auto& child : *children) {
    GameObject* existing = nullptr;
    // A child entry with "template" always adds a new copy, even when an existing child has the
    // same name.
    if (child.is_object() && !child.contains("template"))
      if (auto name = child.find("name"); name != child.end() && name->is_string())
        for (Transform* t : object.transform().children())
          if (t->gameObject().name == name->get<std::string>()) {
            existing = &t->gameObject();
            break;
          }
    if (!existing) {
      BuildObject(child, &object.transform(), scope);
      continue;
    }
    for (const auto& [key, _] : child.items())
      if (!kObjectKeys.contains(key) && key != "rename") {
        objectPath_ = existing->path();
        Fail("unknown key \"" + key + "\"");
      }
    if (auto rename = child.find("rename"); rename != child.end()) {
      objectPath_ = existing->path();
      if (!rename->is_string() || rename->get<std::string>().empty()) Fail("\"rename\" must be a name");
      // The new name waits for Resolve, so entries and references still find the child by the
      // template's name until then. If nested copies rename the same child, the outer one is
      // queued later and wins.
      renames_.emplace_back(existing, rename->get<std::string>());
    }
    OverrideObject(*existing, child, scope);
  }
  objectPath_ = object.path();
}

void SceneLoader::ApplyTransform(GameObject& object, const nlohmann::json& def) {
  // A missing key returns the fallback, here the current value, so an override that gives only
  // "position" keeps the template's scale.
  auto vec3 = [&](const char* key, Vector3 fallback) {
    auto it = def.find(key);
    if (it == def.end()) return fallback;
    field_ = key;
    Vector3 v;
    FieldCodec<Vector3>::Load(v, *it, *this);
    field_.clear();
    return v;
  };
  object.transform().localPosition = vec3("position", object.transform().localPosition);
  if (def.contains("rotation")) object.transform().localRotation = Quaternion::Euler(vec3("rotation", {}));
  object.transform().localScale = vec3("scale", object.transform().localScale);
  if (auto tag = def.find("tag"); tag != def.end()) {
    if (!tag->is_string()) Fail("\"tag\" must be a text");
    object.tag = tag->get<std::string>();
  }
  if (auto layer = def.find("layer"); layer != def.end()) {
    // Anything but a text becomes -1 and fails like an unknown name, so layers cannot be given by
    // number.
    const int n = layer->is_string() ? Layers::NameToLayer(layer->get<std::string>()) : -1;
    if (n < 0) Fail("unknown layer " + layer->dump());
    object.layer = n;
  }
  if (auto active = def.find("active"); active != def.end()) {
    if (!active->is_boolean()) Fail("\"active\" must be true or false");
    object.activeSelf_ = active->get<bool>();
    object.RefreshActive();
  }
}

void SceneLoader::AddComponents(GameObject& object, const nlohmann::json& list, const std::shared_ptr<Scope>& scope,
                                bool overrideRoot) {
  if (!list.is_array()) Fail("\"components\" must be a list");
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
      Fail("component entry without a \"type\"");
    const std::string type = entry["type"].get<std::string>();
    // Only an override looks for an existing component; in a plain object each entry creates its
    // own, even when a type repeats.
    Component* target = overrideRoot ? object.GetComponent(type) : nullptr;
    if (!target) {
      auto c = world_.registry().Create(type);
      if (!c) Fail("unknown component type \"" + type + "\"");
      target = &object.Attach(std::move(c));
    }
    // Keeps a pointer to the entry, not a copy, so the JSON must outlive Resolve. The scope is
    // that of the file the entry stands in: an override's references resolve from where the copy
    // is placed, not from the copy's root.
    pending_.push_back({target, &entry, scope, object.path()});
  }
}

void SceneLoader::ApplyFields(const PendingFields& p) {
  scope_ = p.scope;
  objectPath_ = p.objectPath;
  LoadVisitor visitor(*p.values, *this, field_);
  p.component->Fields(visitor);
  // Every component may start switched off; it is set before the component joins the World,
  // so it wakes without an OnEnable.
  if (auto enabled = p.values->find("enabled"); enabled != p.values->end()) {
    field_ = "enabled";
    if (!enabled->is_boolean()) Fail("expected true or false");
    p.component->enabled_ = enabled->get<bool>();
    field_.clear();
  }
  // Runs after Fields, when the visitor knows every key the component took. What remains, such as
  // a misspelt "sped", is an error instead of being silently ignored.
  for (const auto& [key, _] : p.values->items())
    if (key != "type" && key != "enabled" && !visitor.used().contains(key))
      Fail("component " + std::string(p.component->TypeName()) + " has no field \"" + key + "\"");
}

// The order matters: checks may look at fields of any object, so all fields come first, and
// renames follow the checks, which still use the template's names. Calling it again is harmless,
// as the lists are empty by then and only the name check repeats.
void SceneLoader::Resolve() {
  for (const auto& p : pending_) ApplyFields(p);
  pending_.clear();
  // A check must not call Defer, since growing deferred_ would invalidate this loop.
  for (auto& d : deferred_) {
    scope_ = d.scope;
    objectPath_ = d.objectPath;
    field_ = d.field;
    d.check();
  }
  deferred_.clear();
  field_.clear();
  for (auto& [object, name] : renames_) object->name = name;
  renames_.clear();
  // Names are final only now, once the copies' children took their new names.
  if (!sceneFile_.empty()) CheckUniqueNames();
}

GameObject* SceneLoader::Finish() {
  // Must come first: a field or check that fails here throws while the loader still owns the
  // objects.
  Resolve();
  GameObject* first = built_.empty() ? nullptr : built_.front().get();
  std::vector<GameObject*> adopted;
  adopted.reserve(built_.size());
  for (auto& o : built_) {
    // Moving the owning pointers does not move the objects, so these plain pointers stay valid.
    adopted.push_back(o.get());
    world_.objects_.push_back(std::move(o));
  }
  built_.clear();
  // All objects are registered before the first one wakes, so waking code does not meet a
  // half-registered load.
  for (GameObject* o : adopted) world_.Register(*o);
  for (GameObject* o : adopted)
    if (o->activeInHierarchy()) world_.Wake(*o);
  return first;
}

}  // namespace moto
