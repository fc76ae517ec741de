#include "frontend/display_settings.h"

#include "platform/engine/preferences.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"

namespace moto::frontend {

namespace {

struct ScreenShape {
  int width, height;  // render resolution, pixels
  bool fullScreen;
  const char* label;
};

// Phones are 720 pixels high; wider shapes add width rather than cut height.
constexpr ScreenShape kShapes[] = {
    {1280, 720, true, "16:9"},
    {1440, 720, true, "18:9"},
    {1600, 720, true, "20:9"},
};
// Taken from the table, so a new row extends both the wrap and the range check.
constexpr int kShapeCount = static_cast<int>(std::size(kShapes));

}  // namespace

void bl::Fields(FieldVisitor& v) {
  v("a", a);
  v("t", t);
  v.Method("b", [this] { b(); });
}

void bl::Start() {
  a = prefs().GetInt("fs");
  Apply();
}

void bl::b() {
  // A stored value outside the cycle (a damaged file) starts it again rather than counting on.
  a = a >= 0 && a < kShapeCount - 1 ? a + 1 : 0;
  if (Apply()) prefs().SetInt("fs", a);
}

bool bl::Apply() {
  if (a < 0 || a >= kShapeCount) return false;
  const ScreenShape& shape = kShapes[a];
  world().screen().SetResolution(shape.width, shape.height, shape.fullScreen);
  if (t) t->text = shape.label;
  return true;
}

}  // namespace moto::frontend
