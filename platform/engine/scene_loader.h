#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/fields.h"
#include "platform/engine/math.h"

namespace moto {

// World, GameObject, Transform and Component are declared by fields.h.

/// Turns scene and template files into objects. Objects are built completely (all objects, then
/// all fields, then deferred checks) before any of them joins the World, so a bad file leaves the
/// World as it was and the error names the file, object path and field.
///
/// Object entries: {"name", "tag", "layer", "active", "position", "rotation" (Euler degrees),
/// "scale", "components": [{"type": T, field: value...}], "children": [...]}. An entry with
/// "template": NAME places a copy of that template; its "components" then override fields of the
/// copy's root components of the same type (or add new ones), and its "children" change the
/// copy's children of the same names the same way (an entry naming no child adds a new one); such
/// a child entry may carry "rename": NEW, the child's name once the copy is built.
class SceneLoader : public LoadContext {
 public:
  explicit SceneLoader(World& world) : world_(world) {}
  ~SceneLoader() override;

  /// Reads a JSON file; throws ContentError with the file and position of a syntax error, or
  /// when the file is larger or nested deeper than content ever is.
  static nlohmann::json ReadJsonFile(const std::string& path);
  static constexpr std::size_t kMaxContentFileBytes = 64u << 20;
  static constexpr int kMaxContentDepth = 64;
  /// Objects one load may make, template copies included: a scene of a few levels of copies
  /// could otherwise ask for millions.
  static constexpr std::size_t kMaxObjectsPerLoad = 200000;

  /// Builds a scene's objects (a file {"objects": [...]}).
  void BuildScene(const nlohmann::json& scene, const std::string& file);
  /// Builds one copy of a template under `parent` and returns its root.
  GameObject& BuildTemplate(std::string_view name, Transform* parent);
  /// Sets every field and runs the deferred checks (may throw; the World is untouched).
  void Resolve();
  /// Resolves what is left, then hands the objects to the World, which
  /// wakes them in creation order. Returns the first root built.
  GameObject* Finish();

  // LoadContext
  GameObject* FindObject(std::string_view path) override;
  bool TemplateExists(std::string_view name) override;
  World& world() override { return world_; }
  [[noreturn]] void Fail(std::string_view what) override;
  void Defer(std::function<void()> check) override;

 private:
  struct Scope {
    GameObject* root = nullptr;  // null: the scene's roots
    std::string file;
  };
  struct PendingFields {
    Component* component;
    const nlohmann::json* values;
    std::shared_ptr<Scope> scope;
    std::string objectPath;
  };
  struct Deferred {
    std::function<void()> check;
    std::shared_ptr<Scope> scope;
    std::string objectPath, field;
  };

  GameObject& BuildObject(const nlohmann::json& def, Transform* parent, const std::shared_ptr<Scope>& scope);
  GameObject& BuildInstance(const nlohmann::json& def, Transform* parent, const std::shared_ptr<Scope>& scope);
  void OverrideObject(GameObject& object, const nlohmann::json& def, const std::shared_ptr<Scope>& scope);
  void ApplyTransform(GameObject& object, const nlohmann::json& def);
  void AddComponents(GameObject& object, const nlohmann::json& list, const std::shared_ptr<Scope>& scope, bool overrideRoot);
  void ApplyFields(const PendingFields& pending);
  std::string Where() const;
  [[noreturn]] void FailTooManyObjects();
  void CheckUniqueNames() const;

  World& world_;
  std::vector<std::unique_ptr<GameObject>> built_;
  std::vector<GameObject*> sceneRoots_;
  std::vector<PendingFields> pending_;
  std::vector<Deferred> deferred_;
  /// Children of template copies that take another name once every reference has resolved
  /// (the template's own references name them as the template does).
  std::vector<std::pair<GameObject*, std::string>> renames_;
  std::vector<std::string> templateStack_;  // guards against a template that contains itself
  // Where the loader is, for error messages.
  std::shared_ptr<Scope> scope_;
  std::string objectPath_, field_;
  std::string sceneFile_;  // set while a whole scene loads
};

/// The method a component declares under `name`, or an empty function.
std::function<void()> FindMethod(Component& component, std::string_view name);

}  // namespace moto
