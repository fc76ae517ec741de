/*
 * Carries the behaviour of the on-screen widgets: placing rectangles, running bound calls and
 * changing values under user input. Rectangles are worked out from the canvas down through the
 * parents at each request, so none is stored that could go stale. A scene's call is kept as a
 * target and a method name, and is looked up again at each press. List layout and scrolling meet
 * in sizeDelta: Rebuild writes a list's height there and ScrollRect reads its content's height
 * from it, so a list that has just grown must be rebuilt before scrolling to its end.
 */
#include "platform/engine/ui.h"

#include <algorithm>

#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/light.h"
#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/particles.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_loader.h"
#include "platform/engine/ui_layout.h"
#include "platform/engine/world.h"

namespace moto {

void RectTransform::Fields(FieldVisitor& v) {
  v("anchoredPosition", anchoredPosition);
  v("sizeDelta", sizeDelta);
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
}

// Anchors are fractions of the parent's rectangle, and sizeDelta is added to the span between
// them. In a parent 1280 wide at x 0, both x anchors at 0.5 with size 100 and pivot 0.5 give x 590
// and width 100; anchors 0 and 1 with size -20 give x 10 and width 1260. Under a parent object
// without a RectTransform, the whole canvas serves as the parent rectangle.
RectTransform::Rect RectTransform::WorldRect(Vector2 canvasSize) const {
  Rect parent{0, 0, canvasSize.x, canvasSize.y};
  if (Transform* p = transform().parent())
    if (auto* pr = p->gameObject().GetComponent<RectTransform>()) parent = pr->WorldRect(canvasSize);
  const float minX = parent.x + parent.width * anchorMin.x, maxX = parent.x + parent.width * anchorMax.x;
  const float minY = parent.y + parent.height * anchorMin.y, maxY = parent.y + parent.height * anchorMax.y;
  const float w = (maxX - minX) + sizeDelta.x, h = (maxY - minY) + sizeDelta.y;
  const float px = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
  const float py = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void FieldCodec<PersistentCall>::Load(PersistentCall& f, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_object() || !j.contains("target") || !j.contains("method") || !j["method"].is_string())
    ctx.Fail("expected {\"target\": object path, \"method\": name}");
  FieldCodec<Ref<GameObject>>::Load(f.target, j["target"], ctx);
  f.method = j["method"].get<std::string>();
  f.component = j.contains("component") && j["component"].is_string() ? j["component"].get<std::string>() : "";
  // The deferred check works on a copy, so it does not depend on f staying in place; ctx is held
  // by reference and must outlive the check.
  const PersistentCall call = f;
  ctx.Defer([call, &ctx] {
    if (!call.target) ctx.Fail("call without a target");
    for (const auto& c : call.target->components())
      if ((call.component.empty() || c->TypeName() == call.component) && FindMethod(*c, call.method)) return;
    ctx.Fail("no method \"" + call.method + "\" on \"" + call.target->path() + "\"");
  });
}

nlohmann::json FieldCodec<PersistentCall>::Dump(const PersistentCall& f) {
  nlohmann::json j{{"target", detail::DumpObjectPath(f.target.get())}, {"method", f.method}};
  if (!f.component.empty()) j["component"] = f.component;
  return j;
}

// The first component that matches ends the search, so a method declared by two components of the
// target runs once.
bool Invoke(const PersistentCall& call) {
  if (!call.target) return false;
  for (const auto& c : call.target->components()) {
    if (!call.component.empty() && c->TypeName() != call.component) continue;
    if (auto m = FindMethod(*c, call.method)) {
      m();
      return true;
    }
  }
  return false;
}

void Text::Fields(FieldVisitor& v) {
  v("text", text);
  v("color", color);
  v("fontSize", fontSize);
}

void Image::Fields(FieldVisitor& v) {
  v("color", color);
  v("sprite", sprite);
}

void Button::Fields(FieldVisitor& v) {
  v("interactable", interactable);
  v("onClick", onClick);
}

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  // Copies: a handler may rebind this button or destroy its object.
  const auto calls = onClick;
  const auto listeners = listeners_;
  for (const auto& call : calls)
    if (!Invoke(call)) log().Warning("button \"" + gameObject().path() + "\": call to " + call.method + " has no target");
  for (const auto& l : listeners) l();
}

void Dropdown::Fields(FieldVisitor& v) {
  v("options", options);
  v("value", value);
}

// With three options an index of 5 becomes 2, and an empty list gives 0. Choosing the current
// value again tells no listener.
void Dropdown::SetValue(int index) {
  const int clamped = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
  if (clamped == value) return;
  value = clamped;
  const auto listeners = listeners_;
  for (const auto& l : listeners) l(value);
}

void InputField::Fields(FieldVisitor& v) {
  v("text", text);
  v("characterLimit", characterLimit);
}

void InputField::SetText(std::string value) {
  // The limit counts bytes, not letters. With a limit of 4, "abcé" takes 5 bytes in UTF-8 and the
  // cut lands inside the last letter, so it steps back to 3 and "abc" is kept.
  if (characterLimit > 0 && static_cast<int>(value.size()) > characterLimit) {
    // Cut before a letter that would not fit whole (its later bytes are 10xxxxxx).
    std::size_t cut = static_cast<std::size_t>(characterLimit);
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xc0) == 0x80) --cut;
    value.resize(cut);
  }
  text = std::move(value);
}

void ScrollRect::Fields(FieldVisitor& v) {
  v("content", content);
  v("viewport", viewport);
  v("movementType", movementType);
  v("horizontal", horizontal);
  v("vertical", vertical);
}

void ScrollRect::BeginDrag(Vector2 pointer) {
  if (!isActiveAndEnabled()) return;
  dragging_ = true;
  lastPointer_ = pointer;
  // OnBeginDrag records the starting points that OnDrag measures from, so an override that skips
  // this class's version must set them itself.
  OnBeginDrag({pointer, pointer, {}});
}

void ScrollRect::Drag(Vector2 pointer) {
  if (!dragging_ || !isActiveAndEnabled()) return;
  const Vector2 delta = pointer - lastPointer_;
  lastPointer_ = pointer;
  OnDrag({pointer, pointerStart_, delta});
}

void ScrollRect::EndDrag(Vector2 pointer) {
  if (!dragging_) return;
  dragging_ = false;
  OnEndDrag({pointer, pointerStart_, pointer - lastPointer_});
}

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
  pointerStart_ = e.position;
  contentStart_ = content ? content->anchoredPosition : Vector2{};
}

void ScrollRect::OnDrag(const PointerEventData& e) {
  if (!content) return;
  // Measured from where the drag began, not added up from deltas, so a finger that overshoots a
  // clamped edge and comes back finds the content at the same place under it.
  Vector2 p = contentStart_ + (e.position - pointerStart_);
  if (!horizontal) p.x = content->anchoredPosition.x;
  if (!vertical) p.y = content->anchoredPosition.y;
  SetContentAnchoredPosition(p);
}

void ScrollRect::OnEndDrag(const PointerEventData&) {}

float ScrollRect::ViewportHeight() const {
  if (viewport) return viewport->sizeDelta.y;
  auto* own = gameObject().GetComponent<RectTransform>();
  return own ? own->sizeDelta.y : 0;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  if (!content) return;
  // Elastic is held to the range just as Clamped is. Content 500 high in a viewport of 200 has a
  // range of 300, so a y of 350 becomes 300; x is not limited here.
  if (movementType != static_cast<int>(MovementType::Unrestricted)) {
    // Content taller than the viewport may scroll from its top edge to its bottom edge.
    const float range = std::max(0.0f, content->sizeDelta.y - ViewportHeight());
    position.y = std::clamp(position.y, 0.0f, range);
  }
  content->anchoredPosition = position;
}

// With a range of 300, a y of 75 gives 1 - 0.25 = 0.75, and a y of 0 gives 1, the top. Content
// that fits its viewport has no range and gives 0.
float ScrollRect::verticalNormalizedPosition() const {
  if (!content) return 0;
  const float range = content->sizeDelta.y - ViewportHeight();
  if (range <= 0) return 0;
  return 1.0f - std::clamp(content->anchoredPosition.y / range, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  if (!content) return;
  const float range = std::max(0.0f, content->sizeDelta.y - ViewportHeight());
  content->anchoredPosition.y = (1.0f - std::clamp(value, 0.0f, 1.0f)) * range;
}

void VerticalLayoutGroup::Fields(FieldVisitor& v) {
  v("spacing", spacing);
  v("padding", padding);
}

void VerticalLayoutGroup::Rebuild() {
  auto* own = gameObject().GetComponent<RectTransform>();
  // The width the children get is known when the group's own is fixed (not stretched).
  const bool fixedWidth = own && own->anchorMin.x == own->anchorMax.x;
  const float inner = fixedWidth ? std::max(0.0f, own->sizeDelta.x - 2 * padding) : 0;
  float y = padding;
  for (Transform* child : transform().children()) {
    GameObject& o = child->gameObject();
    if (!o.activeSelf()) continue;
    auto* r = o.GetComponent<RectTransform>();
    if (!r) continue;
    // Children hang from the top edge, one below the other, as wide as the group inside its
    // padding (stretched anchors: the size is what the group's width leaves out).
    r->anchorMin = {0, 1};
    r->anchorMax = {1, 1};
    r->pivot = {0.5f, 1};
    r->anchoredPosition = {0, -y};
    r->sizeDelta.x = -2 * padding;
    // A text can be wrapped here once the width is known: three lines at size 14 make a row 42
    // high. A nested group is left out because its own Rebuild sets its height.
    if (const auto* text = o.GetComponent<Text>(); text && fixedWidth && !o.GetComponent<VerticalLayoutGroup>())
      r->sizeDelta.y = static_cast<float>(WrapText(text->text, text->fontSize, inner).size()) *
                       static_cast<float>(text->fontSize) * kLineHeight;
    y += r->sizeDelta.y + spacing;
  }
  // The loop leaves one spacing after the last child, which is taken off here. With padding 10,
  // spacing 5 and children 20 and 30 high, y runs 10, 35, 70 and the height becomes 70 - 5 + 10 =
  // 75.
  if (own) own->sizeDelta.y = y - (y > padding ? spacing : 0) + padding;
}

void Canvas::Fields(FieldVisitor& v) { v("referenceResolution", referenceResolution); }

void Canvas::ForceUpdateCanvases(World& world) {
  for (auto* g : world.FindObjectsOfType<VerticalLayoutGroup>()) g->Rebuild();
}

void RegisterEngineComponents(ComponentRegistry& registry) {
  registry.Register<RectTransform>();
  registry.Register<Text>();
  registry.Register<Image>();
  registry.Register<Button>();
  registry.Register<Dropdown>();
  registry.Register<InputField>();
  registry.Register<ScrollRect>();
  registry.Register<VerticalLayoutGroup>();
  registry.Register<Canvas>();
  registry.Register<AudioSource>();
  registry.Register<ParticleSystem>();
  registry.Register<ParticleEmitter>();
  registry.Register<MeshFilter>();
  registry.Register<MeshRenderer>();
  registry.Register<Light>();
  registry.Register<Animator>();
  registry.Register<Camera>();
}

// An empty result can also mean a Text that holds no characters.
std::string TextOf(World& world, std::string_view objectName) {
  GameObject* object = world.Find(objectName);
  const Text* text = object ? object->GetComponent<Text>() : nullptr;
  return text ? text->text : std::string();
}

}  // namespace moto
