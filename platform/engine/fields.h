#pragma once

// How components declare their fields once, for scene loading, debug dumps and the scene check.
//
//   void Fields(FieldVisitor& v) override { v("g", g); v("n", n); v.Method("St", [this] { St(); }); }
//
// Each field type has a FieldCodec that reads it from and writes it to JSON. Layers above the
// engine add codecs for their own types by specialising FieldCodec.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/color.h"
#include "platform/engine/curve.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace moto {

class World;
class GameObject;
class Transform;
class Component;

/// What a codec may ask of the loader while it reads a field.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  /// Object by path ('/'-separated names) from the scene's roots, or from the template's root
  /// when a template is loading ("" names that root); null when absent.
  virtual GameObject* FindObject(std::string_view path) = 0;
  virtual bool TemplateExists(std::string_view name) = 0;
  virtual World& world() = 0;
  /// Throws a ContentError naming the file, the object path and the field being read.
  [[noreturn]] virtual void Fail(std::string_view what) = 0;
  /// Runs `check` once every object and field of the file is in place (for references that
  /// need their target's own fields, such as a button's method); it may call Fail.
  virtual void Defer(std::function<void()> check) = 0;
};

/// A scene-settable reference to an object template (a file under content/templates/).
struct ObjectTemplate {
  std::string name;
  explicit operator bool() const { return !name.empty(); }
  bool operator==(const ObjectTemplate&) const = default;
};

template <class T, class Enable = void>
struct FieldCodec;  // static const char* Kind(); static void Load(T&, const json&, LoadContext&); static json Dump(const T&)

struct FieldOps {
  std::string (*kind)();
  void (*load)(void* field, const nlohmann::json& value, LoadContext& ctx);
  nlohmann::json (*dump)(const void* field);
};

template <class T>
const FieldOps& OpsFor() {
  static const FieldOps ops{
      [] { return std::string(FieldCodec<T>::Kind()); },
      [](void* f, const nlohmann::json& j, LoadContext& ctx) { FieldCodec<T>::Load(*static_cast<T*>(f), j, ctx); },
      [](const void* f) { return FieldCodec<T>::Dump(*static_cast<const T*>(f)); }};
  return ops;
}

/// The values a number field may meaningfully take, said where the field is declared:
/// `v("totalGears", totalGears, {1, 10})`. The loader refuses a value outside it.
struct FieldRange {
  double min = 0;
  double max = 0;
};

/// What is wrong with a length that must be above 0 (NaN included), or nothing.
std::string NotAboveZero(double value);
/// What is wrong with a length that may be 0 but not below, or nothing.
std::string BelowZero(double value);

/// The longest text a field takes from a file, bytes.
inline constexpr std::size_t kMaxTextFieldBytes = 64 * 1024;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  template <class T>
  void operator()(const char* name, T& field) {
    Visit(name, &field, OpsFor<T>());
  }
  template <class T>
    requires std::is_arithmetic_v<T>
  void operator()(const char* name, T& field, FieldRange range) {
    Visit(name, &field, OpsFor<T>());
    Range(name, static_cast<double>(field), range);
  }
  /// Called after a field with a declared range was visited, with its value then.
  virtual void Range(const char* name, double value, FieldRange range) {
    (void)name;
    (void)value;
    (void)range;
  }
  /// A rule a range cannot say (a size above 0, the object's scale under a collider): `problem`
  /// gives what is wrong, or nothing. Only the loader asks, once the file's objects are in place,
  /// and refuses the file with the field named.
  virtual void Check(const char* name, const std::function<std::string()>& problem) {
    (void)name;
    (void)problem;
  }
  virtual void Visit(const char* name, void* field, const FieldOps& ops) = 0;
  /// A method that scene buttons may call by name.
  virtual void Method(const char* name, const std::function<void()>& call) {
    (void)name;
    (void)call;
  }
};

// Codecs of the engine's own types (fields.cpp). Kind names appear in dumps and errors.
#define MOTO_DECLARE_CODEC(T, kindName)                                \
  template <>                                                          \
  struct FieldCodec<T> {                                               \
    static const char* Kind() { return kindName; }                     \
    static void Load(T& f, const nlohmann::json& j, LoadContext& ctx); \
    static nlohmann::json Dump(const T& f);                            \
  };
MOTO_DECLARE_CODEC(bool, "bool")
MOTO_DECLARE_CODEC(int, "int")
MOTO_DECLARE_CODEC(float, "float")
MOTO_DECLARE_CODEC(std::string, "string")
MOTO_DECLARE_CODEC(Vector2, "vector2")
MOTO_DECLARE_CODEC(Vector3, "vector3")
MOTO_DECLARE_CODEC(Color, "color")
MOTO_DECLARE_CODEC(AnimationCurve, "curve")
MOTO_DECLARE_CODEC(ObjectTemplate, "template")
MOTO_DECLARE_CODEC(Ref<GameObject>, "object")
MOTO_DECLARE_CODEC(Ref<Transform>, "transform")

namespace detail {
GameObject* LoadObjectPath(const nlohmann::json& j, LoadContext& ctx);
nlohmann::json DumpObjectPath(const GameObject* object);
Component* FindComponentByType(GameObject& object, bool (*matches)(const Component*));
[[noreturn]] void FailMissingComponent(LoadContext& ctx, const nlohmann::json& j, const char* typeName);
}  // namespace detail

/// A reference to a component: the path of its object; the first component of the type there.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const char* Kind() { return "component"; }
  static void Load(Ref<T>& f, const nlohmann::json& j, LoadContext& ctx) {
    GameObject* object = detail::LoadObjectPath(j, ctx);
    if (!object) {
      f.reset();
      return;
    }
    Component* c = detail::FindComponentByType(*object, [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
    if (!c) {
      if constexpr (requires { T::kTypeName; })
        detail::FailMissingComponent(ctx, j, T::kTypeName.data());
      else
        detail::FailMissingComponent(ctx, j, "matching");
    }
    f.reset(static_cast<T*>(c));
  }
  static nlohmann::json Dump(const Ref<T>& f);
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static const char* Kind() { return "list"; }
  static void Load(std::vector<T>& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const std::vector<T>& f);
};

}  // namespace moto

// The templates above need the full JSON type; it is included after them to keep this header's
// own declarations readable.
#include <nlohmann/json.hpp>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace moto {

template <class T>
nlohmann::json FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::Dump(const Ref<T>& f) {
  return detail::DumpObjectPath(f ? &f->gameObject() : nullptr);
}

template <class T>
void FieldCodec<std::vector<T>>::Load(std::vector<T>& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected a list");
  f.clear();
  f.resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Load(f[i], j[i], ctx);
}

template <class T>
nlohmann::json FieldCodec<std::vector<T>>::Dump(const std::vector<T>& f) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& item : f) out.push_back(FieldCodec<T>::Dump(item));
  return out;
}

}  // namespace moto
