/*
 * Answers questions about the shape of widgets and texts: which area takes a press, whether two
 * areas overlap, how a text breaks into lines and at what size it fits. ShapeOf gives areas in
 * canvas units, which are then compared as boxes or circles. Text sizing is layered:
 * FittedFontSize tries sizes through TextFits, which breaks the text with WrapText and measures
 * the lines with LineWidth.
 */
#include "platform/engine/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"

namespace moto {
namespace {

// Point of the rectangle nearest to p.
Vector2 Nearest(const RectTransform::Rect& r, Vector2 p) {
  return {std::clamp(p.x, r.x, r.x + r.width), std::clamp(p.y, r.y, r.y + r.height)};
}

Vector2 Centre(const RectTransform::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Round widgets are drawn as circles of the rectangle's smaller side.
float Radius(const RectTransform::Rect& r) { return std::min(r.width, r.height) / 2; }

}  // namespace

// Round means a circle, not an ellipse: a 100 by 60 rectangle gets a radius of 30, so its left and
// right ends lie outside. A point exactly on the edge counts as inside.
bool WidgetShape::Contains(Vector2 p) const {
  if (!round) return rect.Contains(p);
  const Vector2 c = Centre(rect);
  return (p - c).magnitude() <= Radius(rect);
}

bool WidgetShape::Overlaps(const WidgetShape& other) const {
  const auto& a = rect;
  const auto& b = other.rect;
  const bool boxes = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  if (!boxes) return false;
  if (round && other.round) return (Centre(a) - Centre(b)).magnitude() < Radius(a) + Radius(b);
  // A circle meets a box when the box's point nearest to the circle's centre is closer than the
  // radius; a centre inside the box gives distance 0.
  if (round) return (Nearest(b, Centre(a)) - Centre(a)).magnitude() < Radius(a);
  if (other.round) return (Nearest(a, Centre(b)) - Centre(b)).magnitude() < Radius(b);
  return true;
}

WidgetShape ShapeOf(const GameObject& object, Vector2 canvasSize) {
  WidgetShape shape;
  if (const auto* r = object.GetComponent<RectTransform>()) shape.rect = r->WorldRect(canvasSize);
  if (const auto* image = object.GetComponent<Image>()) shape.round = image->sprite == kRoundSprite;
  return shape;
}

bool IsPressable(const GameObject& o) {
  return o.GetComponent<Button>() || o.GetComponent<ScrollRect>() || o.GetComponent<Dropdown>() || o.GetComponent<InputField>();
}

bool CatchesPresses(const GameObject& o) {
  const auto* image = o.GetComponent<Image>();
  return IsPressable(o) || (image && image->enabled());
}

float LineWidth(std::string_view line, int fontSize) {
  // Glyphs, not bytes: continuation bytes of UTF-8 add no width.
  std::size_t glyphs = 0;
  for (unsigned char c : line) glyphs += (c & 0xC0) != 0x80;
  return static_cast<float>(glyphs) * static_cast<float>(fontSize) * kGlyphAdvance;
}

std::vector<std::string> WrapText(std::string_view text, int fontSize, float width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= gives an empty text one empty line, and a text ending in a line break an empty last
  // line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t at = 0;
    while (at <= paragraph.size()) {
      const std::size_t space = std::min(paragraph.find(' ', at), paragraph.size());
      const std::string_view word = paragraph.substr(at, space - at);
      const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
      // At size 13 and width 40, "aa bb" is 35 wide and stays together, while adding "cc" would
      // make 56, so "cc" starts a new line. The check for an empty line lets an overlong word
      // stand alone.
      if (!line.empty() && LineWidth(joined, fontSize) > width) {
        lines.push_back(line);
        line = std::string(word);
      } else {
        line = joined;
      }
      at = space + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool TextFits(std::string_view text, int fontSize, const RectTransform::Rect& rect) {
  const auto lines = WrapText(text, fontSize, rect.width);
  for (const auto& line : lines)
    if (LineWidth(line, fontSize) > rect.width) return false;
  return static_cast<float>(lines.size()) * static_cast<float>(fontSize) * kLineHeight <= rect.height;
}

int FittedFontSize(std::string_view text, int fontSize, const RectTransform::Rect& rect) {
  // A text already smaller than the floor keeps its own size. At the floor the search stops,
  // whether or not the text fits by then.
  const int smallest = std::min(fontSize, kSmallestFittedFontSize);
  int size = fontSize;
  while (size > smallest && !TextFits(text, size, rect)) --size;
  return size;
}

}  // namespace moto
