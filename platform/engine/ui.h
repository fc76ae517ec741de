#pragma once

// The user-interface kit as state: widgets hold what a screen shows and what the player did; the
// viewer draws them and feeds pointer events, headless runs drive them from scripts.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"

namespace moto {

/// Placement of a widget inside its parent rectangle, in canvas units.
class RectTransform : public Component {
 public:
  MOTO_COMPONENT(RectTransform)
  void Fields(FieldVisitor& v) override;

  Vector2 anchoredPosition;  ///< pivot's offset from the anchors, canvas units
  Vector2 sizeDelta{100, 100};  ///< size, canvas units (anchors together)
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  /// Rectangle (x, y, width, height) in canvas units, derived from the parents' rectangles.
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  };
  Rect WorldRect(Vector2 canvasSize) const;
};

/// A call that a scene binds to a control: a method declared by a component on `target`.
struct PersistentCall {
  Ref<GameObject> target;
  std::string component;  ///< type name; empty takes the first component declaring the method
  std::string method;
  bool operator==(const PersistentCall&) const = default;
};
template <>
struct FieldCodec<PersistentCall> {
  static const char* Kind() { return "call"; }
  static void Load(PersistentCall& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const PersistentCall& f);
};
/// Runs the call; false when the target or method is gone.
bool Invoke(const PersistentCall& call);

class Text : public Component {
 public:
  MOTO_COMPONENT(Text)
  void Fields(FieldVisitor& v) override;
  std::string text;
  Color color = Color::white();
  int fontSize = 14;  ///< canvas units
};

class Image : public Component {
 public:
  MOTO_COMPONENT(Image)
  void Fields(FieldVisitor& v) override;
  Color color = Color::white();
  std::string sprite;  ///< picture name the viewer looks up; empty draws a plain rectangle
};

class Button : public Component {
 public:
  MOTO_COMPONENT(Button)
  void Fields(FieldVisitor& v) override;
  bool interactable = true;
  std::vector<PersistentCall> onClick;  ///< bound in the scene
  /// Listeners added by code run after the scene's calls.
  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  /// A press as a finger makes it: nothing happens on an inactive or non-interactable button.
  void Click();

 private:
  std::vector<std::function<void()>> listeners_;
};

class Dropdown : public Component {
 public:
  MOTO_COMPONENT(Dropdown)
  void Fields(FieldVisitor& v) override;
  std::vector<std::string> options;
  int value = 0;  ///< index of the shown option
  /// Selects an option as the player would; out-of-range indices are clamped to the list.
  void SetValue(int index);
  void AddOnValueChanged(std::function<void(int)> listener) { listeners_.push_back(std::move(listener)); }

 private:
  std::vector<std::function<void(int)>> listeners_;
};

class InputField : public Component {
 public:
  MOTO_COMPONENT(InputField)
  void Fields(FieldVisitor& v) override;
  std::string text;
  int characterLimit = 0;  ///< most bytes kept, a letter whole or not at all; 0: no limit
  /// Typing as the player would: the text is cut to the limit.
  void SetText(std::string value);
};

/// Pointer event passed to drag handlers, in canvas units.
struct PointerEventData {
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;
};

/// A viewport in which a content rectangle is dragged.
class ScrollRect : public Component {
 public:
  MOTO_COMPONENT(ScrollRect)
  void Fields(FieldVisitor& v) override;

  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  ///< empty: this object's own rectangle
  int movementType = static_cast<int>(MovementType::Unrestricted);
  bool horizontal = true;
  bool vertical = true;
  /// 0 at the bottom, 1 at the top of the content (for scrolling lists).
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);

  // What an input source calls as a finger presses, moves and lifts.
  void BeginDrag(Vector2 pointer);
  void Drag(Vector2 pointer);
  void EndDrag(Vector2 pointer);
  bool dragging() const { return dragging_; }

  virtual void OnBeginDrag(const PointerEventData& e);
  virtual void OnDrag(const PointerEventData& e);
  virtual void OnEndDrag(const PointerEventData& e);
  void SetContentAnchoredPosition(Vector2 position);

 protected:
  Vector2 pointerStart_;
  Vector2 contentStart_;
  Vector2 lastPointer_;
  bool dragging_ = false;
  float ViewportHeight() const;
};

/// Stacks its children's rectangles top to bottom and sizes itself to hold them, when the
/// canvas is rebuilt (a chat log, a room list).
/// Stacks its shown children from its top edge down, each as wide as the group inside its
/// padding, and grows to hold them: a list gets a row per entry and a log grows as lines are
/// written, so the scroll view around it can show its end. It lays them out after every frame's
/// updates, and whenever a canvas rebuild is forced.
class VerticalLayoutGroup : public Component {
 public:
  MOTO_COMPONENT(VerticalLayoutGroup)
  void Fields(FieldVisitor& v) override;
  void LateUpdate() override { Rebuild(); }
  float spacing = 0;
  float padding = 0;
  /// A child that is a text (and no list of its own) takes the height of its lines wrapped at
  /// the group's width; other children keep theirs.
  void Rebuild();
};

/// Root of a screen of widgets.
class Canvas : public Component {
 public:
  MOTO_COMPONENT(Canvas)
  void Fields(FieldVisitor& v) override;
  Vector2 referenceResolution{1280, 720};
  /// Applies every layout group of the phone now, so sizes read right after a change.
  static void ForceUpdateCanvases(World& world);
};

/// The text on the active object of that name; empty when there is none or it has no Text.
std::string TextOf(World& world, std::string_view objectName);

}  // namespace moto
