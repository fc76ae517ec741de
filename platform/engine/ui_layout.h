#pragma once

// What a screen of widgets looks like to a finger and to an eye, shared by the viewer (which
// draws and hit-tests) and the scene checks (which look for widgets on top of each other and
// texts that cannot fit), so both judge the same shapes and the same lines of text.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ui.h"

namespace moto {

/// The area a widget takes presses in and is drawn in: its rectangle, or the ellipse inside it
/// when its image is round.
struct WidgetShape {
  RectTransform::Rect rect;  ///< canvas units, y up
  bool round = false;
  bool Contains(Vector2 p) const;
  /// The two areas share some of their inside (touching edges do not count).
  bool Overlaps(const WidgetShape& other) const;
};

/// The picture name of a round image (a stick's pad and knob).
inline constexpr std::string_view kRoundSprite = "Circle";

/// The shape of the object's widget in a canvas of `canvasSize`; round when its Image is.
WidgetShape ShapeOf(const GameObject& object, Vector2 canvasSize);

/// A widget a finger can use: a button, a drag area (the stick, the chat view), a drop-down or
/// an input field.
bool IsPressable(const GameObject& object);

/// An image catches a press that lands on it, so what lies beneath a panel cannot be pressed
/// through it; a press on a pressable widget's own image (or its children's) is the widget's.
bool CatchesPresses(const GameObject& object);

/// The shipped font is monospaced: every glyph advances this fraction of the font size.
inline constexpr float kGlyphAdvance = 7.0f / 13.0f;
/// Lines follow one another at the font size.
inline constexpr float kLineHeight = 1.0f;

/// Breaks a text into the lines it is drawn in, at spaces, so that no line is wider than
/// `width` canvas units at `fontSize`; a word too long for a line stays whole on its own line.
/// Line breaks in the text are kept.
std::vector<std::string> WrapText(std::string_view text, int fontSize, float width);
/// Width of one line of text, canvas units.
float LineWidth(std::string_view line, int fontSize);
/// The text fits its rectangle at its font size: every line within the width, all lines within
/// the height.
bool TextFits(std::string_view text, int fontSize, const RectTransform::Rect& rect);

/// The smallest size a text that does not fit is shrunk to (canvas units, of a 720-high canvas:
/// still readable on a phone).
inline constexpr int kSmallestFittedFontSize = 10;
/// The size a text is drawn at: its own when it fits its rectangle, else the largest smaller
/// one that fits, but not below kSmallestFittedFontSize (nor above its own). A name a player
/// typed, a reason the server gave or a result with such a name fills its rectangle without
/// running over its neighbours.
int FittedFontSize(std::string_view text, int fontSize, const RectTransform::Rect& rect);

}  // namespace moto
