/*
 * Turns JSON values into component fields and back, one codec per field type. Each Load checks the
 * shape and range of the value and reports a mismatch through LoadContext::Fail, which throws, so
 * the lines after a check rely on it having passed. References to objects, transforms and
 * components share the path helpers in detail: loading looks a path up, dumping writes the
 * object's path, and JSON null stands for no reference.
 */
#include "platform/engine/fields.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace moto {

std::string NotAboveZero(double value) {
  if (value > 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%g is not above 0", value);
  return text;
}

std::string BelowZero(double value) {
  // Asking for >= 0, not testing for < 0, makes NaN count as a problem too.
  if (value >= 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%g is below 0", value);
  return text;
}
namespace {

/// A number that a float holds: finite, and no larger than the largest float (1e39 would become
/// an infinity on the way in).
float FloatOf(const nlohmann::json& j, LoadContext& ctx) {
  const double v = j.get<double>();
  // The check runs on the double, because converting a value beyond float's range is undefined in
  // C++.
  if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) ctx.Fail("number out of range");
  return static_cast<float>(v);
}

float NumberAt(const nlohmann::json& j, std::size_t i, LoadContext& ctx, const char* what) {
  // The order matters: j[i] may be read only once j is known to be an array that has an element i.
  if (!j.is_array() || i >= j.size() || !j[i].is_number()) ctx.Fail(std::string("expected ") + what);
  return FloatOf(j[i], ctx);
}

void ExpectArray(const nlohmann::json& j, std::size_t n, LoadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() != n) ctx.Fail(std::string("expected ") + what);
}

}  // namespace

void FieldCodec<bool>::Load(bool& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_boolean()) ctx.Fail("expected true or false");
  f = j.get<bool>();
}
nlohmann::json FieldCodec<bool>::Dump(const bool& f) { return f; }

void FieldCodec<int>::Load(int& f, const nlohmann::json& j, LoadContext& ctx) {
  // A number written as 3.0 is a floating-point value in JSON terms and is refused, even though it
  // is whole.
  if (!j.is_number_integer()) ctx.Fail("expected a whole number");
  const auto v = j.get<long long>();
  // Compared in the wider type before narrowing: 3000000000 fits a long long but not a 32-bit int,
  // so it fails instead of wrapping.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) ctx.Fail("number out of range");
  f = static_cast<int>(v);
}
nlohmann::json FieldCodec<int>::Dump(const int& f) { return f; }

void FieldCodec<float>::Load(float& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_number()) ctx.Fail("expected a number");
  f = FloatOf(j, ctx);
}
nlohmann::json FieldCodec<float>::Dump(const float& f) { return f; }

void FieldCodec<std::string>::Load(std::string& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_string()) ctx.Fail("expected a text");
  // Borrows the text inside the JSON value, so an oversized one is refused before it is copied.
  // The limit counts bytes, not characters, and a text of exactly the limit passes.
  const auto& text = j.get_ref<const std::string&>();
  if (text.size() > kMaxTextFieldBytes)
    ctx.Fail("a text of " + std::to_string(text.size()) + " bytes, more than " + std::to_string(kMaxTextFieldBytes));
  f = text;
}
nlohmann::json FieldCodec<std::string>::Dump(const std::string& f) { return f; }

void FieldCodec<Vector2>::Load(Vector2& f, const nlohmann::json& j, LoadContext& ctx) {
  ExpectArray(j, 2, ctx, "[x, y]");
  // Both numbers are read before f is assigned, so a bad second number leaves the field as it was.
  f = {NumberAt(j, 0, ctx, "[x, y]"), NumberAt(j, 1, ctx, "[x, y]")};
}
nlohmann::json FieldCodec<Vector2>::Dump(const Vector2& f) { return {f.x, f.y}; }

void FieldCodec<Vector3>::Load(Vector3& f, const nlohmann::json& j, LoadContext& ctx) {
  ExpectArray(j, 3, ctx, "[x, y, z]");
  f = {NumberAt(j, 0, ctx, "[x, y, z]"), NumberAt(j, 1, ctx, "[x, y, z]"), NumberAt(j, 2, ctx, "[x, y, z]")};
}
nlohmann::json FieldCodec<Vector3>::Dump(const Vector3& f) { return {f.x, f.y, f.z}; }

void FieldCodec<Color>::Load(Color& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) ctx.Fail("expected [r, g, b] or [r, g, b, a]");
  // Alpha defaults to opaque: [1, 0, 0] loads as (1, 0, 0, 1).
  f = {NumberAt(j, 0, ctx, "a colour"), NumberAt(j, 1, ctx, "a colour"), NumberAt(j, 2, ctx, "a colour"),
       j.size() == 4 ? NumberAt(j, 3, ctx, "a colour") : 1.0f};
}
nlohmann::json FieldCodec<Color>::Dump(const Color& f) { return {f.r, f.g, f.b, f.a}; }

void FieldCodec<AnimationCurve>::Load(AnimationCurve& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_array()) ctx.Fail("expected a list of keys [time, value, inTangent, outTangent]");
  // Keys gather in a local list, and f changes only after the last one has been read; an empty
  // list gives a curve without keys.
  std::vector<AnimationCurve::Key> keys;
  for (const auto& k : j) {
    const char* what = "a key [time, value] or [time, value, inTangent, outTangent]";
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) ctx.Fail(what);
    // A two-number key keeps both slopes at 0, so the curve is flat as it passes through that key.
    AnimationCurve::Key key{NumberAt(k, 0, ctx, what), NumberAt(k, 1, ctx, what), 0, 0};
    if (k.size() == 4) {
      key.inTangent = NumberAt(k, 2, ctx, what);
      key.outTangent = NumberAt(k, 3, ctx, what);
    }
    keys.push_back(key);
  }
  f = AnimationCurve(std::move(keys));
}
nlohmann::json FieldCodec<AnimationCurve>::Dump(const AnimationCurve& f) {
  nlohmann::json out = nlohmann::json::array();
  // Tangents are written even when they were left out of the source, so a key loaded from [1, 5]
  // dumps as [1, 5, 0, 0], which Load also accepts.
  for (const auto& k : f.keys()) out.push_back({k.time, k.value, k.inTangent, k.outTangent});
  return out;
}

void FieldCodec<ObjectTemplate>::Load(ObjectTemplate& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    f = {};
    return;
  }
  if (!j.is_string()) ctx.Fail("expected a template name");
  f.name = j.get<std::string>();
  // The field holds just the name; asking now makes a misspelt one fail while the file loads, with
  // the field named.
  if (!ctx.TemplateExists(f.name)) ctx.Fail("no template named \"" + f.name + "\"");
}
nlohmann::json FieldCodec<ObjectTemplate>::Dump(const ObjectTemplate& f) {
  return f ? nlohmann::json(f.name) : nlohmann::json();
}

void FieldCodec<Ref<GameObject>>::Load(Ref<GameObject>& f, const nlohmann::json& j, LoadContext& ctx) {
  f.reset(detail::LoadObjectPath(j, ctx));
}
nlohmann::json FieldCodec<Ref<GameObject>>::Dump(const Ref<GameObject>& f) { return detail::DumpObjectPath(f.get()); }

void FieldCodec<Ref<Transform>>::Load(Ref<Transform>& f, const nlohmann::json& j, LoadContext& ctx) {
  GameObject* o = detail::LoadObjectPath(j, ctx);
  // A transform is named by its object's path, so in JSON it looks the same as a reference to the
  // object itself.
  f.reset(o ? &o->transform() : nullptr);
}
nlohmann::json FieldCodec<Ref<Transform>>::Dump(const Ref<Transform>& f) {
  return detail::DumpObjectPath(f ? &f->gameObject() : nullptr);
}

namespace detail {

GameObject* LoadObjectPath(const nlohmann::json& j, LoadContext& ctx) {
  // Null is a deliberate "no object" and clears the reference, whereas a path that finds nothing
  // is an error.
  if (j.is_null()) return nullptr;
  if (!j.is_string()) ctx.Fail("expected an object path");
  const std::string path = j.get<std::string>();
  GameObject* o = ctx.FindObject(path);
  if (!o) ctx.Fail("no object at path \"" + path + "\"");
  return o;
}

nlohmann::json DumpObjectPath(const GameObject* object) {
  return object ? nlohmann::json(object->path()) : nlohmann::json();
}

// Returns the first match in the object's component order, or null. The test is a plain function
// pointer, so the codec template can pass a captureless lambda with its dynamic_cast; components
// derived from the wanted type match too.
Component* FindComponentByType(GameObject& object, bool (*matches)(const Component*)) {
  for (const auto& c : object.components())
    if (matches(c.get())) return c.get();
  return nullptr;
}

void FailMissingComponent(LoadContext& ctx, const nlohmann::json& j, const char* typeName) {
  // Reading j as a string holds because LoadObjectPath has already accepted it as a path and found
  // the object.
  ctx.Fail("object \"" + j.get<std::string>() + "\" has no " + typeName + " component");
  // Fail must throw: an override that returned would make this line undefined behaviour.
  __builtin_unreachable();
}

}  // namespace detail
}  // namespace moto
