#pragma once

#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/ui.h"

struct ImDrawList;

namespace moto {
class World;
}

namespace moto::render {

/// Draws a World's widgets where their rectangles place them, and turns pointer presses, moves
/// and releases into what a finger does to them: buttons click, scroll rects (the steering
/// stick, the chat view) drag, drop-downs step, input fields take the keyboard.
class UiLayer {
 public:
  /// Canvas units to window pixels: the reference height fills the picture's height. The
  /// picture is `size` pixels with its top left corner at `topLeft` of the window (y down).
  void Layout(World& world, Vector2 topLeft, Vector2 size);
  /// Pixels per canvas unit, after Layout.
  float scale() const { return scale_; }
  void Draw(World& world, ImDrawList& draw);

  // Pointer in window pixels (y down). Called from the input phase only.
  void PointerDown(World& world, Vector2 pixel);
  void PointerMove(World& world, Vector2 pixel);
  void PointerUp(World& world, Vector2 pixel);
  /// Text typed while an input field has the focus.
  void TypeText(const std::string& text);
  void Backspace();
  bool typing() const { return static_cast<bool>(focused_); }
  /// What the focused input field holds (empty when none has the focus).
  std::string focusedText() const { return focused_ ? focused_->text : std::string(); }
  /// The centre of a widget's rectangle in window pixels (for scripted clicks); false if absent.
  bool PixelOf(World& world, std::string_view objectPath, Vector2& pixel);

 private:
  struct Placed {
    GameObject* object;
    RectTransform::Rect rect;  // canvas units, y up
  };
  void Collect(World& world);
  Vector2 ToCanvas(Vector2 pixel) const;
  Vector2 ToPixel(Vector2 canvas) const;
  GameObject* HitTest(Vector2 canvas, bool (*wants)(GameObject&));

  Vector2 canvasSize_{1280, 720};
  float scale_ = 1;
  Vector2 topLeft_;
  Vector2 size_{1280, 720};
  std::vector<Placed> placed_;  // draw order: parents before children
  Ref<ScrollRect> dragging_;
  Ref<Button> pressed_;
  Ref<InputField> focused_;
};

}  // namespace moto::render
