#include "platform/render/ui_layer.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "platform/engine/ui_layout.h"
#include "platform/engine/world.h"

namespace moto::render {
namespace {

ImU32 ToImColor(Color c) {
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128, not 127.
  auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

bool WantsPress(GameObject& o) { return IsPressable(o); }

/// Pixels from which a text is drawn with a rim all round instead of a shadow.
constexpr float kRimmedTextSize = 48;

/// The scroll view the widget sits in, if any: what of it lies outside the view is neither drawn
/// nor pressed.
const GameObject* ScrollViewOf(const GameObject& o) {
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<ScrollRect>()) return &t->gameObject();
  return nullptr;
}

// Round widgets are drawn as circles of the rectangle's smaller side, where they take presses.
void FillShape(ImDrawList& draw, ImVec2 lo, ImVec2 hi, bool round, ImU32 colour, float rounding = 0) {
  if (round) {
    const ImVec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    const float r = std::min(hi.x - lo.x, hi.y - lo.y) / 2;
    draw.AddCircleFilled(c, r, colour, 64);
    draw.AddCircle(c, r, IM_COL32(0, 0, 0, 90), 64, std::max(1.0f, r * 0.04f));
  } else {
    draw.AddRectFilled(lo, hi, colour, rounding);
  }
}

}  // namespace

void UiLayer::Layout(World& world, Vector2 topLeft, Vector2 size) {
  topLeft_ = topLeft;
  size_ = size;
  if (auto* canvas = world.FindObjectOfType<Canvas>()) canvasSize_ = canvas->referenceResolution;
  scale_ = canvasSize_.y > 0 ? size.y / canvasSize_.y : 1;
  // Widths stretch with the picture so anchors at the right edge stay at the right edge.
  canvasSize_.x = size.x / scale_;
  Collect(world);
}

// Walks the object tree depth first with its own stack. Roots and children are pushed in reverse,
// so they pop in their natural order and later siblings are drawn over earlier ones.
void UiLayer::Collect(World& world) {
  placed_.clear();
  std::vector<GameObject*> stack;
  for (const auto& o : world.objects())
    if (!o->transform().parent()) stack.push_back(o.get());
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // Skipping an inactive object skips everything below it too, as its children are never pushed.
    if (o->destroyed() || !o->activeSelf()) continue;
    if (auto* r = o->GetComponent<RectTransform>(); r && r->enabled()) placed_.push_back({o, r->WorldRect(canvasSize_)});
    const auto& children = o->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
}

Vector2 UiLayer::ToCanvas(Vector2 pixel) const {
  return {(pixel.x - topLeft_.x) / scale_, (topLeft_.y + size_.y - pixel.y) / scale_};
}

Vector2 UiLayer::ToPixel(Vector2 canvas) const {
  return {topLeft_.x + canvas.x * scale_, topLeft_.y + size_.y - canvas.y * scale_};
}

void UiLayer::Draw(World&, ImDrawList& draw) {
  ImFont* font = ImGui::GetFont();
  // Nothing spills into the bars around a letterboxed picture.
  draw.PushClipRect(ImVec2(topLeft_.x, topLeft_.y), ImVec2(topLeft_.x + size_.x, topLeft_.y + size_.y), true);
  for (const Placed& p : placed_) {
    const Vector2 a = ToPixel({p.rect.x, p.rect.y + p.rect.height});
    const Vector2 b = ToPixel({p.rect.x + p.rect.width, p.rect.y});
    const ImVec2 lo(a.x, a.y), hi(b.x, b.y);
    GameObject& o = *p.object;
    const GameObject* view = ScrollViewOf(o);
    if (view) {
      const auto r = ShapeOf(*view, canvasSize_).rect;
      const Vector2 va = ToPixel({r.x, r.y + r.height}), vb = ToPixel({r.x + r.width, r.y});
      draw.PushClipRect(ImVec2(va.x, va.y), ImVec2(vb.x, vb.y), true);
    }
    if (auto* image = o.GetComponent<Image>(); image && image->enabled())
      FillShape(draw, lo, hi, image->sprite == kRoundSprite, ToImColor(image->color));
    if (auto* button = o.GetComponent<Button>(); button && button->enabled() && !o.GetComponent<Image>())
      draw.AddRectFilled(lo, hi, IM_COL32(40, 40, 48, 200), 4);
    if (auto* field = o.GetComponent<InputField>(); field && field->enabled()) {
      draw.AddRectFilled(lo, hi, IM_COL32(250, 250, 250, 230), 3);
      draw.AddRect(lo, hi, focused_.get() == field ? IM_COL32(40, 120, 255, 255) : IM_COL32(90, 90, 90, 255), 3);
      draw.AddText(font, 0.5f * (hi.y - lo.y), ImVec2(lo.x + 6, lo.y + 0.2f * (hi.y - lo.y)), IM_COL32(20, 20, 20, 255),
                   field->text.c_str());
    }
    if (auto* dropdown = o.GetComponent<Dropdown>(); dropdown && dropdown->enabled()) {
      draw.AddRectFilled(lo, hi, IM_COL32(235, 235, 240, 230), 3);
      const std::string shown = dropdown->options.empty() ? "" : dropdown->options[static_cast<std::size_t>(
                                                                     std::clamp(dropdown->value, 0, static_cast<int>(dropdown->options.size()) - 1))];
      draw.AddText(font, 0.5f * (hi.y - lo.y), ImVec2(lo.x + 6, lo.y + 0.2f * (hi.y - lo.y)), IM_COL32(20, 20, 20, 255),
                   (shown + "  v").c_str());
    }
    if (auto* text = o.GetComponent<Text>(); text && text->enabled() && !text->text.empty()) {
      // Wrapped at spaces to the rectangle's width, each line centred, the block centred: the
      // lines the scene checks measure are the lines drawn. A text too long for its rectangle
      // is drawn smaller, and what still overflows is cut at the rectangle's edge, so it never
      // runs over its neighbours; the content of a scroll view grows and scrolls instead.
      const bool scrolls = view != nullptr;
      const int fontSize = scrolls ? text->fontSize : FittedFontSize(text->text, text->fontSize, p.rect);
      const float size = static_cast<float>(fontSize) * scale_;
      const auto lines = WrapText(text->text, fontSize, p.rect.width);
      const bool cut = !scrolls && !TextFits(text->text, fontSize, p.rect);
      if (cut) draw.PushClipRect(lo, hi, true);
      const float lineHeight = size * kLineHeight;
      float y = lo.y + (hi.y - lo.y - lineHeight * static_cast<float>(lines.size())) * 0.5f;
      for (const std::string& line : lines) {
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, line.c_str());
        const ImVec2 at(lo.x + (hi.x - lo.x - extent.x) * 0.5f, y);
        if (size < kRimmedTextSize) {
          draw.AddText(font, size, ImVec2(at.x + 1, at.y + 1), IM_COL32(0, 0, 0, 160), line.c_str());
        } else {
          // A large text (the countdown, the result) gets a dark rim all round, as thick as its
          // strokes are: it stays readable where it lies over the rider's white helmet or a lit
          // lamp, which a shadow to one side did not manage.
          const float rim = size / 32.0f;
          for (const ImVec2 d : {ImVec2(-1, -1), ImVec2(0, -1), ImVec2(1, -1), ImVec2(-1, 0), ImVec2(1, 0), ImVec2(-1, 1),
                                 ImVec2(0, 1), ImVec2(1, 1)})
            draw.AddText(font, size, ImVec2(at.x + d.x * rim, at.y + d.y * rim), IM_COL32(0, 0, 0, 150), line.c_str());
        }
        draw.AddText(font, size, at, ToImColor(text->color), line.c_str());
        y += lineHeight;
      }
      if (cut) draw.PopClipRect();
    }
    if (view) draw.PopClipRect();
  }
  draw.PopClipRect();
}

GameObject* UiLayer::HitTest(Vector2 canvas, bool (*wants)(GameObject&)) {
  // The topmost widget that catches the press takes it, handing it up to the nearest widget
  // that wants it (a press on a knob drags its stick); a panel's image keeps it from whatever
  // lies beneath.
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {  // the last drawn is on top
    GameObject& o = *it->object;
    if (!o.activeInHierarchy() || !CatchesPresses(o) || !ShapeOf(o, canvasSize_).Contains(canvas)) continue;
    if (const GameObject* view = ScrollViewOf(o); view && !ShapeOf(*view, canvasSize_).rect.Contains(canvas)) continue;
    for (Transform* t = &o.transform(); t; t = t->parent())
      if (wants(t->gameObject())) return &t->gameObject();
    return nullptr;
  }
  return nullptr;
}

void UiLayer::PointerDown(World&, Vector2 pixel) {
  const Vector2 c = ToCanvas(pixel);
  GameObject* hit = HitTest(c, WantsPress);
  // Any press drops the keyboard focus, even one that hits nothing; only a press on an input field
  // sets it again.
  focused_.reset();
  if (!hit) return;
  // The order decides for objects with several of these components: a scroll rect wins over a
  // button.
  if (auto* scroll = hit->GetComponent<ScrollRect>()) {
    dragging_.reset(scroll);
    scroll->BeginDrag(c);
  } else if (auto* button = hit->GetComponent<Button>()) {
    pressed_.reset(button);
  } else if (auto* dropdown = hit->GetComponent<Dropdown>()) {
    // Each press steps to the next option and wraps: with three options, 2 goes to 0.
    if (!dropdown->options.empty()) dropdown->SetValue((dropdown->value + 1) % static_cast<int>(dropdown->options.size()));
  } else if (auto* field = hit->GetComponent<InputField>()) {
    focused_.reset(field);
  }
}

void UiLayer::PointerMove(World&, Vector2 pixel) {
  if (dragging_) dragging_->Drag(ToCanvas(pixel));
}

void UiLayer::PointerUp(World&, Vector2 pixel) {
  const Vector2 c = ToCanvas(pixel);
  if (dragging_) {
    dragging_->EndDrag(c);
    dragging_.reset();
  }
  if (pressed_) {
    // A press counts when the finger lifts over the button it went down on.
    Button* button = pressed_.get();
    // Cleared before Click runs, so the press is over whatever the click sets off, and also when
    // the release misses the button.
    pressed_.reset();
    if (GameObject* hit = HitTest(c, WantsPress); hit && hit->GetComponent<Button>() == button) button->Click();
  }
}

void UiLayer::TypeText(const std::string& text) {
  if (focused_) focused_->SetText(focused_->text + text);
}

void UiLayer::Backspace() {
  if (!focused_ || focused_->text.empty()) return;
  std::string t = focused_->text;
  // Drop one UTF-8 character, not one byte.
  std::size_t cut = t.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  // For a two-byte character such as C3 A9, the loop steps back over A9 and the cut falls before
  // C3.
  t.resize(cut);
  focused_->SetText(t);
}

// Collects again, since an earlier click may have shown or hidden widgets, but keeps the scale
// from the last Layout. If several widgets share a path, the first in draw order is taken.
bool UiLayer::PixelOf(World& world, std::string_view objectPath, Vector2& pixel) {
  Collect(world);
  for (const Placed& p : placed_)
    if (p.object->path() == objectPath) {
      pixel = ToPixel({p.rect.x + p.rect.width / 2, p.rect.y + p.rect.height / 2});
      return true;
    }
  return false;
}

}  // namespace moto::render
