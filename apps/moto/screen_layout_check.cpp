/*
 * Lays out the world's widgets for three canvas widths and reports texts too large for their
 * rectangles and pressable widgets that overlap. For each width the object tree is flattened into
 * a list in drawing order, and the pair checks rest on that order: of two entries, the later one
 * is drawn on top. An overlap is dropped when one widget is nested in the other or when a panel
 * shields the lower one.
 */
#include "apps/moto/screen_layout_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/engine/ui_layout.h"
#include "platform/engine/world.h"

namespace moto::apps {
namespace {

/// Canvas widths of the screen shapes (16:9, 18:9, 20:9) at a canvas height of 720.
constexpr float kShapeWidths[] = {1280, 1440, 1600};
constexpr float kCanvasHeight = 720;

struct Placed {
  GameObject* object;
  WidgetShape shape;
};

/// Every widget in drawing order (parents before children, scene order between roots), shown or not.
std::vector<Placed> Collect(World& world, Vector2 canvas) {
  // An explicit stack gives a depth-first walk. Roots and children are pushed in reverse so that
  // the first is popped first: roots A, B with A holding C come out as A, C, B. Objects without a
  // RectTransform are not listed, but their children are still visited.
  std::vector<Placed> out;
  std::vector<GameObject*> stack;
  for (const auto& o : world.objects())
    if (!o->transform().parent() && !o->destroyed()) stack.push_back(o.get());
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->GetComponent<RectTransform>()) out.push_back({o, ShapeOf(*o, canvas)});
    const auto& children = o->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  return out;
}

bool IsAncestor(const GameObject& a, const GameObject& b) {
  for (const Transform* t = b.transform().parent(); t; t = t->parent())
    if (&t->gameObject() == &a) return true;
  return false;
}

// Spans 0..100 and 60..200 in x meet at x 60 with width 40. Rectangles that lie apart give a
// negative width or height, so callers test for overlap first.
RectTransform::Rect Intersection(const RectTransform::Rect& a, const RectTransform::Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Covers(const RectTransform::Rect& outer, const RectTransform::Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

/// The upper widget sits on a panel drawn after the lower one whose image covers where they meet.
bool Shielded(const std::vector<Placed>& placed, std::size_t lower, std::size_t upper) {
  const GameObject& low = *placed[lower].object;
  const auto meet = Intersection(placed[lower].shape.rect, placed[upper].shape.rect);
  for (std::size_t p = lower + 1; p <= upper; ++p) {
    const GameObject& panel = *placed[p].object;
    // A pressable panel is no shield, since it takes presses itself and is compared with the lower
    // widget as a pair of its own.
    if (&panel == placed[upper].object || IsPressable(panel) || !CatchesPresses(panel)) continue;
    if (!IsAncestor(panel, *placed[upper].object) || IsAncestor(panel, low)) continue;
    if (Covers(placed[p].shape.rect, meet)) return true;
  }
  return false;
}

std::string Size(float width) {
  char s[32];
  std::snprintf(s, sizeof s, "%.0fx%.0f", width, kCanvasHeight);
  return s;
}

}  // namespace

std::vector<std::string> ScreenLayoutProblems(World& world) {
  std::vector<std::string> problems;
  std::set<std::string> seen;  // one report per fault, at the first shape that shows it
  // The key leaves out the canvas size, so a fault present at all three widths is listed once,
  // marked 1280x720.
  auto report = [&](const std::string& what, float width) {
    if (seen.insert(what).second) problems.push_back(what + " (" + Size(width) + ")");
  };
  for (float width : kShapeWidths) {
    const auto placed = Collect(world, {width, kCanvasHeight});
    for (std::size_t i = 0; i < placed.size(); ++i) {
      GameObject& a = *placed[i].object;
      if (auto* text = a.GetComponent<Text>(); text && !text->text.empty() && !TextFits(text->text, text->fontSize, placed[i].shape.rect))
        report("text \"" + text->text + "\" of \"" + a.path() + "\" does not fit its rectangle at font size " +
               std::to_string(text->fontSize), width);
      if (!IsPressable(a)) continue;
      // Starting after i visits each pair once and keeps i the lower widget, as Shielded expects.
      for (std::size_t j = i + 1; j < placed.size(); ++j) {
        GameObject& b = *placed[j].object;
        if (!IsPressable(b) || IsAncestor(a, b) || !placed[i].shape.Overlaps(placed[j].shape) || Shielded(placed, i, j)) continue;
        report("pressable \"" + a.path() + "\" and \"" + b.path() + "\" overlap", width);
      }
    }
  }
  return problems;
}

}  // namespace moto::apps
